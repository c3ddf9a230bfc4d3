// The installed program: `cmake --install` into a temporary prefix lays out the program, its
// launcher, its menu entry and its manual page where the file-system hierarchy puts them; the
// menu entry's command finds the launcher on PATH, and the launcher starts the program on the
// catalogue in the program directory below the prefix, not beside the executable.
#include "support/CatalogueBuilder.h"
#include "support/WindowEnvironment.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMap>
#include <QProcess>
#include <QRegularExpression>
#include <QSettings>
#include <QTemporaryDir>
#include <memory>

namespace {

const QString kDesktopEntry =
    QStringLiteral("usr/share/applications/cn.chengzhou.BackupDisk.desktop");

class ProgramInstall : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        prefix_ = std::make_unique<QTemporaryDir>();
        QProcess install;
        install.setProcessChannelMode(QProcess::MergedChannels);
        install.start(QStringLiteral(CMAKE_EXE),
                      {QStringLiteral("--install"), QStringLiteral(PROJECT_BUILD_DIR),
                       QStringLiteral("--prefix"), prefix_->path()});
        installed_ = install.waitForFinished(120000) &&
                     install.exitStatus() == QProcess::NormalExit && install.exitCode() == 0;
        installLog_ = QString::fromUtf8(install.readAll());
    }
    static void TearDownTestSuite() { prefix_.reset(); }

    void SetUp() override { ASSERT_TRUE(installed_) << installLog_.toStdString(); }

    static QString installed(const QString& relative) {
        return QDir(prefix_->path()).filePath(relative);
    }

    // The environment of a child process: PATH leads to the installed launcher first.
    static QProcessEnvironment environmentWithLauncher() {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("PATH"),
                   installed(QStringLiteral("usr/bin")) + u':' + env.value(QStringLiteral("PATH")));
        return env;
    }

    static std::unique_ptr<QTemporaryDir> prefix_;
    static bool installed_;
    static QString installLog_;
};

std::unique_ptr<QTemporaryDir> ProgramInstall::prefix_;
bool ProgramInstall::installed_ = false;
QString ProgramInstall::installLog_;

TEST_F(ProgramInstall, LaysOutTheProgramItsLauncherAndItsMenuEntry) {
    enum Kind { File, Executable, Directory };
    const struct {
        const char* path;
        Kind kind;
    } expected[] = {
        {"usr/libexec/backup-disk/backup-disk", Executable},
        {"usr/libexec/backup-disk/program-directory", File},
        {"var/lib/backup-disk", Directory},
        {"var/lib/backup-disk/data", Directory},
        {"usr/bin/backup-disk", Executable},
        {"usr/share/applications/cn.chengzhou.BackupDisk.desktop", File},
        {"usr/share/icons/hicolor/32x32/apps/backup-disk.png", File},
        {"usr/share/metainfo/cn.chengzhou.BackupDisk.metainfo.xml", File},
        {"usr/share/man/man1/backup-disk.1.gz", File},
        {"usr/share/doc/backup-disk/copyright", File},
        {"usr/share/doc/backup-disk/changelog.gz", File},
    };
    for (const auto& e : expected) {
        const QFileInfo info(installed(QString::fromUtf8(e.path)));
        SCOPED_TRACE(e.path);
        EXPECT_EQ(info.isDir(), e.kind == Directory);
        EXPECT_EQ(info.isFile(), e.kind != Directory);
        if (e.kind == Executable) {
            EXPECT_TRUE(info.isExecutable());
        }
    }
    // Nothing goes to /opt.
    EXPECT_FALSE(QFileInfo::exists(installed(QStringLiteral("opt"))));
}

TEST_F(ProgramInstall, TheMenuEntrysCommandRunsTheInstalledProgram) {
    const QSettings entry(installed(kDesktopEntry), QSettings::IniFormat);
    const QString command = entry.value(QStringLiteral("Desktop Entry/Exec")).toString();
    ASSERT_FALSE(command.isEmpty());

    QProcess process;
    process.setProcessEnvironment(environmentWithLauncher());
    process.start(QStringLiteral("/bin/sh"),
                  {QStringLiteral("-c"), command + QStringLiteral(" --version")});
    ASSERT_TRUE(process.waitForFinished(30000));
    EXPECT_EQ(process.exitCode(), 0) << process.readAllStandardError().toStdString();
    EXPECT_EQ(QString::fromUtf8(process.readAllStandardOutput()),
              QStringLiteral("backup-disk " BACKUP_DISK_VERSION "\n"));
}

// The program reads the catalogue in the program directory the install named, below the prefix,
// neither beside the real executable nor beside the launcher it was started through; the log
// shows which file it opened.
TEST_F(ProgramInstall, TheInstalledProgramStartsOnTheCatalogueInItsProgramDirectory) {
    WindowEnvironment environment;
    ASSERT_TRUE(environment.isValid());
    environment.writeModeFile(QStringLiteral("bf"));
    const QString catalogue = installed(QStringLiteral("var/lib/backup-disk/data/VESKAR.mdb"));
    CatalogueBuilder(catalogue).createPathTable().addPathRow(
        QStringLiteral("(localdb)\\TEST"), QStringLiteral("销售"), QString(), QString());

    QProcess process;
    QProcessEnvironment env = environmentWithLauncher();
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    env.insert(QStringLiteral("QT_LOGGING_RULES"), QStringLiteral("backupdisk.*=true"));
    process.setProcessEnvironment(env);
    process.setReadChannel(QProcess::StandardError);
    // Found on the child's PATH, as a menu would find it; each exec keeps the one process.
    process.start(QStringLiteral("/bin/sh"),
                  {QStringLiteral("-c"), QStringLiteral("exec backup-disk")});
    ASSERT_TRUE(process.waitForStarted());

    const QString label =
        QRegularExpression::escape(QStringLiteral("[MSDASQL.1 corvane ") + catalogue + u']');
    const QRegularExpression connected(label + QStringLiteral(" succeeded in \\d+ ms: connect"));
    const QRegularExpression read(
        label + QStringLiteral(" succeeded in \\d+ ms: select .* from path"),
        QRegularExpression::CaseInsensitiveOption);
    QString log;
    while (!log.contains(read) && process.state() == QProcess::Running &&
           process.waitForReadyRead(30000)) {
        log += QString::fromUtf8(process.readAllStandardError());
    }
    const bool running = process.state() == QProcess::Running;
    process.kill();
    process.waitForFinished();
    log += QString::fromUtf8(process.readAllStandardError());

    EXPECT_TRUE(running) << "the window did not stay up";
    // The catalogue connection, then the catalogue stage's statement on it.
    EXPECT_TRUE(log.contains(connected)) << log.toStdString();
    EXPECT_TRUE(log.contains(read)) << log.toStdString();
}

// The menu entry opens the window to back up or restore, its actions to back up or to restore,
// whatever the suite's mode file says: their commands give the mode, and each goes for the window
// (here a platform that does not exist stops it) rather than ending with the usage.
TEST_F(ProgramInstall, TheMenuEntrysActionsOpenTheWindowInTheirMode) {
    QFile file(installed(kDesktopEntry));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    QMap<QString, QMap<QString, QString>> groups;
    QString group;
    for (const QString& line : QString::fromUtf8(file.readAll()).split(u'\n')) {
        if (line.startsWith(u'[') && line.endsWith(u']')) {
            group = line.mid(1, line.size() - 2);
        } else if (const qsizetype equals = line.indexOf(u'='); equals > 0) {
            groups[group][line.left(equals)] = line.mid(equals + 1);
        }
    }
    EXPECT_EQ(groups[QStringLiteral("Desktop Entry")][QStringLiteral("Actions")],
              QStringLiteral("backup;restore;"));
    const struct {
        QString group, name, option;
    } actions[] = {// The main entry offers both operations.
                   {QStringLiteral("Desktop Entry"), QStringLiteral("数据备份恢复管理"),
                    QStringLiteral("--choose")},
                   {QStringLiteral("Desktop Action backup"), QStringLiteral("备份数据库"),
                    QStringLiteral("--backup")},
                   {QStringLiteral("Desktop Action restore"), QStringLiteral("恢复数据库"),
                    QStringLiteral("--restore")}};
    for (const auto& a : actions) {
        const auto& entry = groups[a.group];
        EXPECT_EQ(entry.value(QStringLiteral("Name[zh_CN]")), a.name);
        const QString command = entry.value(QStringLiteral("Exec"));
        EXPECT_EQ(command, QStringLiteral("backup-disk ") + a.option);

        QProcess process;
        QProcessEnvironment env = environmentWithLauncher();
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("no-such-platform"));
        process.setProcessEnvironment(env);
        process.start(QStringLiteral("/bin/sh"), {QStringLiteral("-c"), command});
        ASSERT_TRUE(process.waitForFinished(30000));
        const QString err = QString::fromUtf8(process.readAllStandardError());
        EXPECT_NE(process.exitCode(), 2) << err.toStdString();
        EXPECT_TRUE(err.contains(QStringLiteral("no-such-platform"))) << err.toStdString();
    }
}

}  // namespace
