// A backup taken while another connection keeps writing is a consistent database: whole
// transactions only, sound structure.
#include "localdb/database/DatabaseFiles.h"
#include "localdb/io/ProgressHook.h"
#include "support/BackupStatements.h"
#include "support/ChildProcess.h"
#include "support/LocalDbInstance.h"
#include "support/TestNames.h"

#include <gtest/gtest.h>
#include <sqlite3.h>
#include <QFile>
#include <atomic>
#include <chrono>
#include <ostream>
#include <string>
#include <thread>

namespace {

using dbcheck::bracketed;
using dbcheck::literal;

// Writes transactions that each add a row to t and count it in `counter`, so that a copy
// holding part of a transaction shows as a count that disagrees with the rows.
class Writer {
public:
    explicit Writer(const QString& file) {
        sqlite3_open(file.toUtf8().constData(), &db_);
        sqlite3_busy_timeout(db_, 60000);
        sqlite3_exec(db_,
                     "CREATE TABLE IF NOT EXISTS counter(n INTEGER);"
                     "INSERT INTO counter SELECT count(*) FROM t WHERE NOT EXISTS "
                     "(SELECT 1 FROM counter);",
                     nullptr, nullptr, nullptr);
        thread_ = std::thread([this] { run(); });
    }
    ~Writer() { stop(); }

    // Returns how many transactions were committed; fails the test on any write error.
    long long stop() {
        if (thread_.joinable()) {
            stop_ = true;
            thread_.join();
            sqlite3_close(db_);
        }
        return commits_;
    }

private:
    void run() {
        while (!stop_) {
            const int rc = sqlite3_exec(db_,
                                        "BEGIN IMMEDIATE;"
                                        "INSERT INTO t(payload) VALUES (randomblob(3000));"
                                        "DELETE FROM t WHERE id = (SELECT min(id) FROM t) - 0 "
                                        "AND (SELECT count(*) FROM t) % 7 = 0;"
                                        "UPDATE counter SET n = (SELECT count(*) FROM t);"
                                        "COMMIT;",
                                        nullptr, nullptr, nullptr);
            if (rc != SQLITE_OK) {
                sqlite3_exec(db_, "ROLLBACK", nullptr, nullptr, nullptr);
                ADD_FAILURE() << "writer: " << sqlite3_errmsg(db_);
                return;
            }
            ++commits_;
            // A writer that never lets go of the write lock would starve every other writer
            // of the database, the backup's brief hold of the write lock in WAL mode included.
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    }

    sqlite3* db_ = nullptr;
    std::thread thread_;
    std::atomic<bool> stop_{false};
    long long commits_ = 0;
};

QString countsOf(const QString& file) {
    sqlite3* db = nullptr;
    sqlite3_open_v2(file.toUtf8().constData(), &db, SQLITE_OPEN_READONLY, nullptr);
    sqlite3_stmt* st = nullptr;
    QString result = QString::fromUtf8(sqlite3_errmsg(db));
    if (sqlite3_prepare_v2(db, "SELECT (SELECT n FROM counter), (SELECT count(*) FROM t)", -1, &st,
                           nullptr) == SQLITE_OK &&
        sqlite3_step(st) == SQLITE_ROW) {
        result = QStringLiteral("%1/%2")
                     .arg(sqlite3_column_int64(st, 0))
                     .arg(sqlite3_column_int64(st, 1));
    }
    sqlite3_finalize(st);
    sqlite3_close(db);
    return result;
}

class BackupUnderWrites : public testing::TestWithParam<bool> {};

TEST_P(BackupUnderWrites, EveryCardRestoresToAConsistentDatabase) {
    const bool wal = GetParam();
    LocalDbInstance instance;
    const QString name = QStringLiteral("sales");
    instance.makeDatabase(name, 5000, 3000, wal);
    Writer writer(instance.databaseFile(name));

    constexpr int kCards = 4;
    for (int i = 0; i < kCards; ++i) {
        const QString card = instance.card(QStringLiteral("card%1").arg(i));
        ASSERT_EQ(instance.run(name,
                               QStringLiteral("BACKUP DATABASE %1 TO DISK = %2")
                                   .arg(bracketed(name), literal(card)),
                               60),
                  std::string());
    }
    const long long commits = writer.stop();
    EXPECT_GT(commits, 0) << "the writer never wrote during the backups";

    for (int i = 0; i < kCards; ++i) {
        const QString copy = QStringLiteral("copy%1").arg(i);
        ASSERT_EQ(instance.run(QStringLiteral("master"),
                               QStringLiteral("RESTORE DATABASE %1 FROM DISK = %2")
                                   .arg(bracketed(copy),
                                        literal(instance.card(QStringLiteral("card%1").arg(i))))),
                  std::string());
        const QString file = instance.databaseFile(copy);
        EXPECT_EQ(dbcheck::integrityCheck(file), u"ok") << "card " << i;
        const QStringList counts = countsOf(file).split(u'/');
        ASSERT_EQ(counts.size(), 2) << counts.join(u'/').toStdString();
        EXPECT_EQ(counts[0], counts[1]) << "card " << i << " holds part of a transaction";
    }
}

INSTANTIATE_TEST_SUITE_P(JournalModes, BackupUnderWrites, testing::Values(false, true),
                         [](const auto& info) { return info.param ? "Wal" : "RollbackJournal"; });

// A reader in another process keeps a snapshot older than the last commit, so the log can
// never be copied into the database whole. A backup still takes the database as last
// committed, without waiting, and writers and checkpoints go on while it copies.
struct LaterChange {
    const char* what;
    const char* sql;  // committed after the old reader's snapshot began
};

void PrintTo(const LaterChange& c, std::ostream* os) {
    *os << caseLabel(c.what);
}

bool execOn(const QString& file, const char* sql) {
    sqlite3* db = nullptr;
    sqlite3_open(file.toUtf8().constData(), &db);
    sqlite3_busy_timeout(db, 0);
    const bool ok = sqlite3_exec(db, sql, nullptr, nullptr, nullptr) == SQLITE_OK;
    if (!ok) {
        ADD_FAILURE() << sql << ": " << sqlite3_errmsg(db);
    }
    sqlite3_close(db);
    return ok;
}

struct HookGuard {
    ~HookGuard() { localdb::io::progress::setHook({}); }
};

class BackupBehindAnOldReader : public testing::TestWithParam<LaterChange> {};

TEST_P(BackupBehindAnOldReader, TakesTheLastCommittedState) {
    LocalDbInstance instance;
    const QString name = QStringLiteral("sales");
    const QString file = instance.databaseFile(name);
    instance.makeDatabase(name, 6000, 1000, true);  // two chunks of copying

    HoldingChild oldReader([&] {
        sqlite3* db = nullptr;
        return sqlite3_open(file.toUtf8().constData(), &db) == SQLITE_OK &&
               sqlite3_exec(db, "BEGIN; SELECT count(*) FROM t;", nullptr, nullptr, nullptr) ==
                   SQLITE_OK;
    });
    ASSERT_TRUE(oldReader.holding());
    ASSERT_TRUE(execOn(file, GetParam().sql));
    const QString committed = dbcheck::contentDigest(file);

    // Half way through the copy: a writer commits, the old reader goes, and a checkpoint
    // copies what it can of the log into the database file.
    HookGuard guard;
    bool changedDuringCopy = false;
    localdb::io::progress::setHook([&](localdb::io::progress::Point p, long long n) {
        if (p == localdb::io::progress::Point::StepWritten && n == 1) {
            changedDuringCopy =
                execOn(file, "UPDATE t SET payload = randomblob(1000) WHERE id % 5 = 0");
            oldReader.kill();
            changedDuringCopy =
                changedDuringCopy && execOn(file,
                                            "PRAGMA wal_checkpoint(PASSIVE);"
                                            "INSERT INTO t(payload) VALUES (randomblob(5000));");
        }
    });
    const QString card = instance.card(QStringLiteral("card"));
    EXPECT_EQ(instance.run(name, backupSql(name, card), 5), std::string()) << GetParam().what;
    localdb::io::progress::setHook({});
    EXPECT_TRUE(changedDuringCopy) << "writers were held back during the copy";

    const QString copy = QStringLiteral("copy");
    ASSERT_EQ(instance.run(QStringLiteral("master"), restoreSql(copy, card)), std::string());
    EXPECT_EQ(dbcheck::integrityCheck(instance.databaseFile(copy)), u"ok");
    EXPECT_EQ(dbcheck::contentDigest(instance.databaseFile(copy)).toStdString(),
              committed.toStdString())
        << GetParam().what;
}

INSTANTIATE_TEST_SUITE_P(
    Table, BackupBehindAnOldReader,
    testing::Values(
        LaterChange{"rows changed", "UPDATE t SET payload = randomblob(1000) WHERE id % 3 = 0"},
        LaterChange{"database grown",
                    "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < "
                    "3000) INSERT INTO t(payload) SELECT randomblob(1500) FROM n"},
        LaterChange{"database shrunk", "DELETE FROM t WHERE id > 1500; VACUUM"}));

}  // namespace
