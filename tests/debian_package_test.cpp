// The Debian package as scripts/package makes it: CPack packs the build, and the package, unpacked,
// holds the program, its launcher, its menu entry and the scheduled backup under "/", the
// service naming the launcher where the package puts it.
#include "support/UnitFile.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <memory>

namespace {

class DebianPackage : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        work_ = std::make_unique<QTemporaryDir>();
        const QString out = work_->filePath(QStringLiteral("out"));
        packed_ =
            run(QStringLiteral(CPACK_EXE),
                {QStringLiteral("--config"), QStringLiteral(PROJECT_BUILD_DIR "/CPackConfig.cmake"),
                 QStringLiteral("-G"), QStringLiteral("DEB"), QStringLiteral("-B"), out});
        const QStringList debs =
            QDir(out).entryList({QStringLiteral("backup-disk_*.deb")}, QDir::Files);
        if (debs.size() != 1) {
            log_ += QStringLiteral("packages made: %1\n").arg(debs.join(u' '));
            packed_ = false;
            return;
        }
        packed_ = run(QStringLiteral("dpkg-deb"),
                      {QStringLiteral("--extract"), QDir(out).filePath(debs.first()), root()});
    }
    static void TearDownTestSuite() { work_.reset(); }

    void SetUp() override { ASSERT_TRUE(packed_) << log_.toStdString(); }

    static bool run(const QString& program, const QStringList& arguments) {
        QProcess process;
        process.setProcessChannelMode(QProcess::MergedChannels);
        process.start(program, arguments);
        const bool ended = process.waitForFinished(120000) &&
                           process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0;
        log_ +=
            program + u' ' + arguments.join(u' ') + u'\n' + QString::fromUtf8(process.readAll());
        return ended;
    }

    static QString root() { return work_->filePath(QStringLiteral("root")); }
    // A path the package installs, as it lies in the unpacked package.
    static QString unpacked(const QString& installedPath) { return root() + installedPath; }

    static std::unique_ptr<QTemporaryDir> work_;
    static bool packed_;
    static QString log_;
};

std::unique_ptr<QTemporaryDir> DebianPackage::work_;
bool DebianPackage::packed_ = false;
QString DebianPackage::log_;

TEST_F(DebianPackage, HoldsTheProgramItsLauncherMenuEntryAndScheduledBackupUnderTheRoot) {
    const char* const expected[] = {
        "/opt/backup-disk/backup-disk",
        "/usr/bin/backup-disk",
        "/usr/share/applications/cn.chengzhou.BackupDisk.desktop",
        "/usr/share/metainfo/cn.chengzhou.BackupDisk.metainfo.xml",
        "/usr/lib/systemd/user/backup-disk-backup.service",
        "/usr/lib/systemd/user/backup-disk-backup.timer",
    };
    for (const char* path : expected) {
        EXPECT_TRUE(QFileInfo(unpacked(QString::fromUtf8(path))).isFile()) << path;
    }
}

// systemd starts only an absolute path; the service's command must be the launcher at the place
// the package installs it, not a path relative to wherever the package was built.
TEST_F(DebianPackage, TheScheduledServiceStartsTheLauncherWhereThePackagePutsIt) {
    const QStringList command = QProcess::splitCommand(
        unitFileValue(unpacked(QStringLiteral("/usr/lib/systemd/user/backup-disk-backup.service")),
                      QStringLiteral("ExecStart")));
    ASSERT_FALSE(command.isEmpty());
    EXPECT_EQ(command.first(), QStringLiteral("/usr/bin/backup-disk"));
    EXPECT_TRUE(QFileInfo(unpacked(command.first())).isExecutable())
        << command.first().toStdString();
    EXPECT_EQ(command.mid(1), (QStringList{QStringLiteral("backup"), QStringLiteral("--scheduled"),
                                           QStringLiteral("--keep"), QStringLiteral("14")}));
}

}  // namespace
