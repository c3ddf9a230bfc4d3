// A restore never replaces a database someone else has open, whatever that one is doing with
// it, in either journal mode; and whoever opens the database while it is being replaced works
// either on the old database, whole, or on the new one, whole.
#include "support/BackupStatements.h"
#include "support/ChildProcess.h"
#include "support/DatabaseHolders.h"
#include "support/LocalDbInstance.h"
#include "support/TestNames.h"

#include <grp.h>
#include <gtest/gtest.h>
#include <sqlite3.h>
#include <sys/stat.h>
#include <unistd.h>
#include <QDirIterator>
#include <QFileInfo>
#include <fstream>
#include <ostream>
#include <string>

namespace {

using dbcheck::contentDigest;
using localdb::io::progress::Point;

const QString kSales = QStringLiteral("sales");
const QString kMaster = QStringLiteral("master");
const std::string kInUse =
    "Exclusive access could not be obtained because the database is in use.\n"
    "RESTORE DATABASE is terminating abnormally.";

bool exec(sqlite3* db, const char* sql) {
    return sqlite3_exec(db, sql, nullptr, nullptr, nullptr) == SQLITE_OK;
}

// A card of sales with 400 rows; sales itself then has 300.
class RestoreInUse : public testing::TestWithParam<bool> {
protected:
    void SetUp() override {
        instance.makeDatabase(kSales, 400, 100, GetParam());
        ASSERT_EQ(instance.run(kSales, backupSql(kSales, card)), std::string());
        sqlite3* db = openDatabase(file);
        ASSERT_TRUE(exec(db, "DELETE FROM t WHERE id > 300"));
        sqlite3_close(db);
        digestBefore = contentDigest(file);
    }

    std::string restore() const { return instance.run(kMaster, restoreSql(kSales, card)); }

    long long rowsNow() const {
        sqlite3* db = openDatabase(file);
        const long long n = rowCount(db);
        sqlite3_close(db);
        return n;
    }

    LocalDbInstance instance;
    const QString file = instance.databaseFile(kSales);
    const QString card = instance.card(QStringLiteral("card"));
    QString digestBefore;
};

std::string modeName(const testing::TestParamInfo<bool>& info) {
    return info.param ? "Wal" : "RollbackJournal";
}

const DatabaseHolder kHolders[] = {kReadingHolders[0], kReadingHolders[1], kReadingHolders[2],
                                   kWritingHolder};

TEST_P(RestoreInUse, IsRefusedWhileAnotherProcessHasTheDatabaseOpen) {
    for (const DatabaseHolder& h : kHolders) {
        SCOPED_TRACE(h.what);
        HoldingChild holder([&] {
            sqlite3* db = openDatabase(file);
            return db != nullptr && exec(db, h.sql);
        });
        ASSERT_TRUE(holder.holding());
        EXPECT_EQ(restore(), kInUse);
        holder.kill();
        EXPECT_EQ(contentDigest(file), digestBefore) << "the database changed";
        EXPECT_EQ(dbcheck::integrityCheck(file), u"ok");
    }
    EXPECT_EQ(restore(), std::string()) << "refused with nobody using the database";
    EXPECT_EQ(rowsNow(), 400);
}

// Waits until someone waits to open the file whose lease the restore holds.
bool someoneWaitsForTheLease(const QString& file) {
    struct stat st {};
    if (::stat(file.toUtf8().constData(), &st) != 0) {
        return false;
    }
    const std::string inode = ':' + std::to_string(st.st_ino) + ' ';
    for (int look = 0; look < 20000; ++look) {
        std::ifstream locks("/proc/locks");
        for (std::string line; std::getline(locks, line);) {
            if (line.find("BREAKING") != std::string::npos &&
                line.find(inode) != std::string::npos) {
                return true;
            }
        }
        ::usleep(1000);
    }
    return false;
}

// A connection that opens the database, counts its rows, adds one and counts again.
std::string countAddCount(const QString& file) {
    sqlite3* db = openDatabase(file);
    const long long before = rowCount(db);
    const bool added = exec(db, "INSERT INTO t(payload) VALUES (x'02')");
    const std::string result = std::to_string(before) + (added ? " +1 " : " failed: ") +
                               (added ? std::to_string(rowCount(db)) : sqlite3_errmsg(db));
    sqlite3_close(db);
    return result;
}

TEST_P(RestoreInUse, ConnectionOpenedWhileTheOldDatabaseIsHeldGetsItWhole) {
    StoppedChild restoring(Point::OldDatabaseHeld, 0, [&] { return restore(); });
    ASSERT_TRUE(restoring.stopped());
    RunningChild opener([&] { return countAddCount(file); });
    ASSERT_TRUE(someoneWaitsForTheLease(file)) << "the open never waited for the restore";
    EXPECT_EQ(restoring.resume(), kInUse);
    EXPECT_EQ(opener.wait(), "300 +1 301");
    EXPECT_EQ(rowsNow(), 301);
    EXPECT_EQ(dbcheck::integrityCheck(file), u"ok");
}

// A connection that commits while a restore runs is told it cannot (SQLite's busy error): the
// restore then replaces the database, and no commit was confirmed only to be lost.
TEST_P(RestoreInUse, CommitDuringTheRestoreIsRefusedNotLost) {
    StoppedChild restoring(Point::BeforeReplace, 0, [&] { return restore(); });
    ASSERT_TRUE(restoring.stopped());
    const std::string writer = inChildProcess([&] {
        sqlite3* db = openDatabase(file);
        const bool committed = exec(db, "INSERT INTO t(payload) VALUES (x'03')");
        const std::string result =
            committed ? std::string("committed") : std::to_string(sqlite3_errcode(db));
        sqlite3_close(db);
        return result;
    });
    EXPECT_EQ(writer, std::to_string(SQLITE_BUSY));
    EXPECT_EQ(restoring.resume(), std::string());
    EXPECT_EQ(rowsNow(), 400);
    EXPECT_EQ(dbcheck::integrityCheck(file), u"ok");
}

// The connection stays open, its write still in the log, while the restore ends.
TEST_P(RestoreInUse, ConnectionOpenedRightAfterTheReplacementKeepsItsWrites) {
    StoppedChild restoring(Point::AfterReplace, 0, [&] { return restore(); });
    ASSERT_TRUE(restoring.stopped());
    HoldingChild opener([&] {
        sqlite3* db = openDatabase(file);
        return rowCount(db) == 400 && exec(db, "INSERT INTO t(payload) VALUES (x'02')") &&
               rowCount(db) == 401;
    });
    EXPECT_TRUE(opener.holding()) << "the new connection did not find the new database whole";
    EXPECT_EQ(restoring.resume(), std::string());
    opener.kill();
    EXPECT_EQ(rowsNow(), 401);
    EXPECT_EQ(dbcheck::integrityCheck(file), u"ok");
}

// The restore runs as the database's owner, without the root's right to lease any file: the
// kernel still answers for a file of one's own.
TEST_P(RestoreInUse, IsRefusedForTheFilesOwnerToo) {
    constexpr uid_t kOwner = 65534;
    const QString top = QFileInfo(instance.root()).path();
    const auto asOwner = [&]() -> std::string {
        if (::geteuid() == 0) {
            QDirIterator all(top,
                             QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                             QDirIterator::Subdirectories);
            bool owned = ::chown(top.toUtf8().constData(), kOwner, kOwner) == 0;
            while (all.hasNext()) {
                owned = ::lchown(all.next().toUtf8().constData(), kOwner, kOwner) == 0 && owned;
            }
            if (!owned || ::setgroups(0, nullptr) != 0 || ::setgid(kOwner) != 0 ||
                ::setuid(kOwner) != 0) {
                return "cannot become the owner";
            }
        }
        return restore();
    };
    {
        HoldingChild holder([&] { return openDatabase(file) != nullptr; });
        ASSERT_TRUE(holder.holding());
        EXPECT_EQ(inChildProcess(asOwner), kInUse);
    }
    EXPECT_EQ(contentDigest(file), digestBefore);
    EXPECT_EQ(inChildProcess(asOwner), std::string());
    EXPECT_EQ(rowsNow(), 400);
}

INSTANTIATE_TEST_SUITE_P(JournalModes, RestoreInUse, testing::Values(false, true), modeName);

}  // namespace
