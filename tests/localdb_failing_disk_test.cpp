// A disk that fails while a backup or a restore is written out to it: the kernel takes the
// writes into its page cache, and the failure shows only when they reach the disk, and to one
// wait for them only. The statement must fail with the write failure (never report success over
// data that is not on disk), and leave nothing a restore would take, and the database as it was.
#include "localdb/database/DatabaseFiles.h"
#include "support/BackupStatements.h"
#include "support/ChildProcess.h"
#include "support/LocalDbInstance.h"
#include "support/TestNames.h"

#include <gtest/gtest.h>
#include <sched.h>
#include <sys/mount.h>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <cerrno>
#include <cstring>
#include <ostream>
#include <string>

namespace {

using dbcheck::contentDigest;

const QString kSales = QStringLiteral("sales");
const QString kMaster = QStringLiteral("master");
const std::string kNoDisk = "no failing disk: ";

// Several times the disk's room below, and more than the engine lets go unwritten: the failure
// shows while the copy still goes on, not only at its final flush.
constexpr int kRows = 40000;
constexpr int kRowBytes = 4000;  // a page each: about 160 MiB

// In the calling (child) process only: mounts at `directory`, in a mount namespace of the
// process's own, an ext4 file system of 256 MiB whose disk holds only about 32 MiB: its image is
// a sparse file on a tmpfs that small, on a loop device. Writes beyond that fail when they are
// written out, as on a full thin volume or a dying stick. Returns empty text, or why it could not.
std::string mountFailingDisk(const QString& backing, const QString& directory) {
    const QByteArray tmpfs = backing.toUtf8();
    if (::unshare(CLONE_NEWNS) != 0 ||
        ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
        ::mount("tmpfs", tmpfs.constData(), "tmpfs", 0, "size=32m") != 0) {
        return kNoDisk + std::strerror(errno);
    }
    const QString image = backing + QStringLiteral("/disk.img");
    // mount -o loop lets go of the loop device when the mount goes with this process.
    const QList<QStringList> commands = {
        {QStringLiteral("truncate"), QStringLiteral("-s"), QStringLiteral("256M"), image},
        {QStringLiteral("mkfs.ext4"), QStringLiteral("-q"), QStringLiteral("-F"), image},
        {QStringLiteral("mount"), QStringLiteral("-o"), QStringLiteral("loop"), image, directory}};
    for (const QStringList& command : commands) {
        QProcess p;
        p.setProcessChannelMode(QProcess::MergedChannels);
        p.start(command.first(), command.mid(1));
        if (!p.waitForFinished(30000) || p.exitStatus() != QProcess::NormalExit ||
            p.exitCode() != 0) {
            return kNoDisk + command.join(u' ').toStdString() + ": " +
                   p.readAll().trimmed().toStdString() + p.errorString().toStdString();
        }
    }
    return {};
}

// What a failed statement says when its write fails, whatever the disk's own error.
bool isWriteFailure(const std::string& result, const QString& path, const char* statement) {
    const std::string start = "Write on \"" + path.toStdString() + "\" failed: ";
    const std::string end = std::string("\n") + statement + " is terminating abnormally.";
    return result.rfind(start, 0) == 0 && result.size() > start.size() + end.size() &&
           result.compare(result.size() - end.size(), end.size(), end) == 0;
}

struct Direction {
    const char* what;
    bool backup;  // else a restore into an instance on the failing disk
};

void PrintTo(const Direction& c, std::ostream* os) {
    *os << caseLabel(c.what);
}

class FailingDisk : public testing::TestWithParam<Direction> {};

TEST_P(FailingDisk, FailsTheStatementAndLosesNothing) {
    LocalDbInstance instance;
    instance.makeDatabase(kSales, kRows, kRowBytes);
    const QTemporaryDir backing;
    const QTemporaryDir mounted;
    ASSERT_TRUE(backing.isValid() && mounted.isValid());

    std::string result;
    if (GetParam().backup) {
        const QString card = mounted.path() + QStringLiteral("/card");
        result = inChildProcess([&]() -> std::string {
            const std::string disk = mountFailingDisk(backing.path(), mounted.path());
            if (!disk.empty()) {
                return disk;
            }
            const std::string backup = instance.run(kSales, backupSql(kSales, card));
            if (!isWriteFailure(backup, card, "BACKUP DATABASE")) {
                return "backup: " + backup;
            }
            // Whatever is left of the card is nothing a restore takes.
            if (QFileInfo::exists(card) &&
                instance.run(kMaster, restoreSql(QStringLiteral("copy"), card)).empty()) {
                return "a restore took what the failed backup left";
            }
            return {};
        });
    } else {
        const QString card = instance.card(QStringLiteral("card"));
        ASSERT_EQ(instance.run(kSales, backupSql(kSales, card)), std::string());
        result = inChildProcess([&]() -> std::string {
            // The instance itself moves onto the failing disk, holding a small database of the
            // same name for the restore to replace.
            const std::string disk = mountFailingDisk(backing.path(), instance.directory());
            if (!disk.empty()) {
                return disk;
            }
            localdb::database::createInstance(instance.directory());
            instance.makeDatabase(kSales, 20);
            const QString before = contentDigest(instance.databaseFile(kSales));
            const std::string restore = instance.run(kMaster, restoreSql(kSales, card));
            if (!isWriteFailure(restore, instance.databaseFile(kSales), "RESTORE DATABASE")) {
                return "restore: " + restore;
            }
            if (contentDigest(instance.databaseFile(kSales)) != before) {
                return "the database changed";
            }
            return {};
        });
    }
    if (result.rfind(kNoDisk, 0) == 0) {
        GTEST_SKIP() << "this machine cannot mount a failing disk: " << result;
    }
    EXPECT_EQ(result, std::string()) << GetParam().what;
}

INSTANTIATE_TEST_SUITE_P(Table, FailingDisk,
                         testing::Values(Direction{"backup onto the failing disk", true},
                                         Direction{"restore into an instance on it", false}));

}  // namespace
