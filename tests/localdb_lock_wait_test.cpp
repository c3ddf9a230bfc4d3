// A backup waits for nobody it need not wait for: in write-ahead-log mode, a writer's open
// transaction holds nothing up. Where it must wait (a writer that keeps every reader out in
// rollback-journal mode), the wait is reported and ends: at the time-out, or at the client's
// cancel.
#include "common/Failure.h"
#include "localdb/io/ProgressHook.h"
#include "support/BackupStatements.h"
#include "support/ChildProcess.h"
#include "support/LocalDbInstance.h"
#include "support/TestNames.h"

#include <gtest/gtest.h>
#include <sqlite3.h>
#include <QFileInfo>
#include <memory>
#include <ostream>
#include <string>

namespace {

using localdb::io::progress::Point;

const QString kSales = QStringLiteral("sales");
const QString kMaster = QStringLiteral("master");

struct HookGuard {
    ~HookGuard() { localdb::io::progress::setHook({}); }
};

// Another process with a write transaction open on the database.
std::unique_ptr<HoldingChild> writerHolding(const QString& file, const char* begin) {
    return std::make_unique<HoldingChild>([file, begin] {
        sqlite3* db = nullptr;
        return sqlite3_open(file.toUtf8().constData(), &db) == SQLITE_OK &&
               sqlite3_exec(db, begin, nullptr, nullptr, nullptr) == SQLITE_OK &&
               sqlite3_exec(db, "DELETE FROM t WHERE id % 3 = 0", nullptr, nullptr, nullptr) ==
                   SQLITE_OK;
    });
}

TEST(LockWait, BackupInLogModeTakesTheLastCommitBesideAnOpenWriteTransaction) {
    LocalDbInstance instance;
    instance.makeDatabase(kSales, 2000, 500, true);
    const QString file = instance.databaseFile(kSales);
    const QString committed = dbcheck::contentDigest(file);
    const auto writer = writerHolding(file, "BEGIN IMMEDIATE");
    ASSERT_TRUE(writer->holding());

    const QString card = instance.card(QStringLiteral("card"));
    // The time-out only stands in for a wait without end.
    ASSERT_EQ(instance.run(kSales, backupSql(kSales, card), 10), std::string());
    writer->kill();
    const QString copy = QStringLiteral("copy");
    ASSERT_EQ(instance.run(kMaster, restoreSql(copy, card)), std::string());
    EXPECT_EQ(dbcheck::contentDigest(instance.databaseFile(copy)), committed);
}

struct Ending {
    const char* what;
    bool cancel;  // the client cancels once the wait is reported; else the time-out ends it
    const char* message;
};

void PrintTo(const Ending& c, std::ostream* os) {
    *os << caseLabel(c.what);
}

class WaitForAnExclusiveWriter : public testing::TestWithParam<Ending> {};

TEST_P(WaitForAnExclusiveWriter, IsReportedAndEnds) {
    LocalDbInstance instance;
    instance.makeDatabase(kSales, 300);
    const QString file = instance.databaseFile(kSales);
    const auto writer = writerHolding(file, "BEGIN EXCLUSIVE");
    ASSERT_TRUE(writer->holding());

    HookGuard guard;
    const auto connection = instance.connect(kSales);
    int waits = 0;
    localdb::io::progress::setHook([&](Point point, long long) {
        if (point == Point::Waiting) {
            ++waits;
            if (GetParam().cancel) {
                connection->cancel();
            }
        }
    });
    const QString card = instance.card(QStringLiteral("card"));
    std::string result;
    try {
        connection->execute(backupSql(kSales, card), {}, GetParam().cancel ? 10 : 1);
    } catch (const Failure& failure) {
        result = failure.message().toStdString();
    }
    EXPECT_EQ(result, GetParam().message);
    EXPECT_EQ(waits, 1) << "the wait was not reported once";
    EXPECT_FALSE(QFileInfo::exists(card));
}

INSTANTIATE_TEST_SUITE_P(Table, WaitForAnExclusiveWriter,
                         testing::Values(Ending{"time-out", false, "Query timeout expired"},
                                         Ending{"cancel", true, "Operation canceled"}));

}  // namespace
