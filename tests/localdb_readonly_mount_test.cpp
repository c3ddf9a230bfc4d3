// A database on a read-only mount can be backed up: a backup only reads the database, and
// neither it nor its connection needs to write anything beside it. A database in
// write-ahead-log mode there is taken as its files lie, the log's last commit included,
// without waiting on a log index nobody can share.
#include "localdb/database/DatabaseFiles.h"
#include "support/BackupStatements.h"
#include "support/ChildProcess.h"
#include "support/LocalDbInstance.h"
#include "support/TestNames.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sched.h>
#include <sqlite3.h>
#include <sys/mount.h>
#include <unistd.h>
#include <QFileInfo>
#include <cerrno>
#include <cstring>
#include <ostream>
#include <string>

namespace {

using dbcheck::contentDigest;

const QString kSales = QStringLiteral("sales");
const QString kMaster = QStringLiteral("master");
const std::string kNoMount = "no read-only mount: ";

// In the calling (child) process only: makes `directory` a read-only mount of itself, in a
// mount namespace of its own so that nothing outside the process sees it. Returns empty text,
// or why it could not.
std::string mountReadOnly(const QString& directory) {
    const QByteArray path = directory.toUtf8();
    if (::unshare(CLONE_NEWNS) != 0 ||
        ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
        ::mount(path.constData(), path.constData(), nullptr, MS_BIND, nullptr) != 0 ||
        ::mount(nullptr, path.constData(), nullptr, MS_REMOUNT | MS_BIND | MS_RDONLY, nullptr) !=
            0) {
        return kNoMount + std::strerror(errno);
    }
    // Proof that the mount is read-only for this process, root included.
    const int fd = ::open((path + "/probe").constData(), O_WRONLY | O_CREAT, 0644);
    if (fd >= 0 || errno != EROFS) {
        return kNoMount + "a file could still be made";
    }
    return {};
}

struct Setting {
    const char* what;
    bool lockFileExists;  // a connection to the database was made before the mount
    const char* connectedTo;
    enum class Log {
        None,                // rollback-journal mode
        AtRest,              // write-ahead-log mode, no log files beside it
        LeftByKilledWriter,  // write-ahead-log mode, commits only in the log
    } log = Log::None;
};

// A writer that commits into the log, copies none of it into the database and is killed.
void leaveCommitsInTheLog(const QString& file) {
    HoldingChild writer([&] {
        sqlite3* db = nullptr;
        return sqlite3_open(file.toUtf8().constData(), &db) == SQLITE_OK &&
               sqlite3_exec(db,
                            "PRAGMA wal_autocheckpoint = 0;"
                            "UPDATE t SET payload = randomblob(300) WHERE id % 2 = 0;"
                            "INSERT INTO t(payload) SELECT payload FROM t WHERE id < 50;",
                            nullptr, nullptr, nullptr) == SQLITE_OK;
    });
    ASSERT_TRUE(writer.holding());
}

void PrintTo(const Setting& c, std::ostream* os) {
    *os << caseLabel(c.what);
}

class ReadOnlyMount : public testing::TestWithParam<Setting> {};

TEST_P(ReadOnlyMount, DatabaseCanBeBackedUp) {
    LocalDbInstance instance;
    instance.makeDatabase(kSales, 500, 100, GetParam().log != Setting::Log::None);
    const QString file = instance.databaseFile(kSales);
    if (GetParam().log == Setting::Log::LeftByKilledWriter) {
        leaveCommitsInTheLog(file);
        ASSERT_GT(QFileInfo(file + QStringLiteral("-wal")).size(), 0);
    } else {
        ASSERT_FALSE(QFileInfo::exists(file + QStringLiteral("-wal")));
    }
    if (GetParam().lockFileExists) {
        instance.connect(kSales);
    }
    ASSERT_EQ(QFileInfo::exists(localdb::database::lockFilePath(instance.directory(), kSales)),
              GetParam().lockFileExists);
    const QString card = instance.card(QStringLiteral("card"));
    const QString connectedTo = QString::fromUtf8(GetParam().connectedTo);

    const std::string result = inChildProcess([&]() -> std::string {
        const std::string mounted = mountReadOnly(instance.directory());
        if (!mounted.empty()) {
            return mounted;
        }
        // A time-out only in case the backup waits for what never comes.
        return instance.run(connectedTo, backupSql(kSales, card), 10);
    });
    if (result.rfind(kNoMount, 0) == 0) {
        GTEST_SKIP() << "this machine cannot make a read-only mount: " << result;
    }
    EXPECT_EQ(result, std::string()) << GetParam().what;

    const QString copy = QStringLiteral("copy");
    ASSERT_EQ(instance.run(kMaster, restoreSql(copy, card)), std::string());
    EXPECT_EQ(contentDigest(instance.databaseFile(copy)),
              contentDigest(instance.databaseFile(kSales)));
}

INSTANTIATE_TEST_SUITE_P(
    Table, ReadOnlyMount,
    testing::Values(Setting{"no lock file yet, over a connection to it", false, "sales"},
                    Setting{"lock file made before, over a connection to it", true, "sales"},
                    Setting{"no lock file yet, over master", false, "master"},
                    Setting{"log mode at rest", true, "sales", Setting::Log::AtRest},
                    Setting{"log mode with commits in the log", true, "sales",
                            Setting::Log::LeftByKilledWriter}));

}  // namespace
