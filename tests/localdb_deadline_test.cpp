// The statement's time-out at the engine itself, to the millisecond: a time-out of 0 means none,
// and a statement given it keeps running past the point where a short time-out stops it.
#include "common/Failure.h"
#include "localdb/io/Deadline.h"
#include "localdb/io/ProgressHook.h"
#include "localdb/operations/BackupOperation.h"
#include "localdb/operations/RestoreOperation.h"
#include "support/BackupStatements.h"
#include "support/LocalDbInstance.h"
#include "support/TestNames.h"

#include <gtest/gtest.h>
#include <sqlite3.h>
#include <QFileInfo>
#include <chrono>
#include <ostream>
#include <string>
#include <thread>

namespace {

using dbcheck::contentDigest;
using dbcheck::fileBytes;
using localdb::io::progress::Point;
using std::chrono::milliseconds;

// Calls the backup and restore operations directly with a Deadline, and turns a Failure into text,
// where empty text means success. The fixture backs up sales, notes its digest and then installs a
// progress hook that holds the copy up once. That pause makes the outcome independent of the
// machine's speed: a short time-out has surely run out by then, while a statement without one must
// simply sit through it. The test then checks the database and the card for either outcome.
const QString kSales = QStringLiteral("sales");

// How long the copy stands still after its first chunk: longer than any short time-out below.
constexpr milliseconds kStandStill{50};

struct Case {
    const char* what;
    bool backup;  // else a restore
    milliseconds timeout;
    bool timesOut;
};

void PrintTo(const Case& c, std::ostream* os) {
    *os << caseLabel(c.what);
}

class LocalDbDeadline : public testing::TestWithParam<Case> {
protected:
    void SetUp() override {
        instance.makeDatabase(kSales, 300);
        ASSERT_EQ(instance.run(kSales, backupSql(kSales, card)), std::string());
        backedUp = contentDigest(instance.databaseFile(kSales));
        // Installed after the fixture's own backup, so that one is not held up. Only chunk 1
        // sleeps, which delays a statement once and not at every chunk.
        localdb::io::progress::setHook([](Point point, long long chunk) {
            if (point == Point::StepWritten && chunk == 1) {
                std::this_thread::sleep_for(kStandStill);
            }
        });
    }
    // The hook is not part of the fixture object and would outlive it, slowing whatever runs next
    // in this process.
    void TearDown() override { localdb::io::progress::setHook({}); }

    LocalDbInstance instance;
    const QString card = instance.card(QStringLiteral("card"));
    QString backedUp;
};

TEST_P(LocalDbDeadline, StopsOnlyAStatementThatHasOne) {
    const Case& c = GetParam();
    // A restore of the card onto a database changed since; a backup onto a card of its own.
    const QString target = c.backup ? instance.card(QStringLiteral("new")) : card;
    // Deleting half the rows gives the restore something to undo; otherwise the final digest would
    // match even if it had done nothing. A backup needs no such change.
    if (!c.backup) {
        sqlite3* db = nullptr;
        ASSERT_EQ(sqlite3_open(instance.databaseFile(kSales).toUtf8().constData(), &db), SQLITE_OK);
        EXPECT_EQ(sqlite3_exec(db, "DELETE FROM t WHERE id % 2 = 0", nullptr, nullptr, nullptr),
                  SQLITE_OK);
        sqlite3_close(db);
        ASSERT_NE(contentDigest(instance.databaseFile(kSales)), backedUp);
    }
    // Read after the DELETE, so it is the state a timed-out restore has to leave, compared byte
    // for byte and not just by content.
    const QByteArray databaseBefore = fileBytes(instance.databaseFile(kSales));

    std::string answer;
    try {
        // The time runs from construction, so the deadline is made right before the statement.
        // With 1 ms, the 50 ms pause overruns it; with 0, the same pause must not matter.
        const localdb::io::Deadline deadline(c.timeout);
        if (c.backup) {
            localdb::operations::backupDatabase(instance.directory(), kSales, target,
                                                localdb::operations::Compression::On, deadline);
        } else {
            localdb::operations::restoreDatabase(instance.directory(), kSales, target, deadline);
        }
    } catch (const Failure& f) {
        answer = f.message().toStdString();
    }

    if (c.timesOut) {
        EXPECT_EQ(answer, "Query timeout expired");
        EXPECT_EQ(fileBytes(instance.databaseFile(kSales)), databaseBefore);
        // For a backup the target is the new card, which must be gone; for a restore it is the
        // source card, which must still be there.
        EXPECT_EQ(QFileInfo::exists(target), !c.backup);
    } else {
        EXPECT_EQ(answer, std::string());
        if (c.backup) {
            // A finished backup is proved by use: its card is restored under another name and must
            // give the digest noted in the fixture.
            ASSERT_EQ(
                instance.run(QStringLiteral("master"), restoreSql(QStringLiteral("copy"), target)),
                std::string());
            EXPECT_EQ(contentDigest(instance.databaseFile(QStringLiteral("copy"))), backedUp);
        } else {
            EXPECT_EQ(contentDigest(instance.databaseFile(kSales)), backedUp);
        }
    }
}

// The two cases of each statement differ only in the time-out, so a stop can be put down to it.
INSTANTIATE_TEST_SUITE_P(
    Table, LocalDbDeadline,
    testing::Values(Case{"backup without a time-out", true, milliseconds(0), false},
                    Case{"backup with one of a millisecond", true, milliseconds(1), true},
                    Case{"restore without a time-out", false, milliseconds(0), false},
                    Case{"restore with one of a millisecond", false, milliseconds(1), true}),
    [](const testing::TestParamInfo<Case>& info) { return caseLabel(info.param.what); });

}  // namespace
