// Backups and restores cut off part way: killed, out of time, or out of room. The database and
// the backup file are left as they were, and the next statement works.
#include "common/Failure.h"
#include "localdb/EngineConnection.h"
#include "localdb/io/ProgressHook.h"
#include "support/LocalDbInstance.h"
#include "support/TestNames.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sqlite3.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QThread>
#include <memory>
#include <ostream>
#include <string>

namespace {

using dbcheck::bracketed;
using dbcheck::contentDigest;
using dbcheck::fileBytes;
using dbcheck::literal;
using localdb::io::progress::Point;

// Interrupts backups and restores of one shared database and checks what is left on disk. The
// suite builds the database and its card once; before each test the even rows are deleted, so the
// live database (B) differs from what the card holds (A). A progress hook then stops, delays or
// cancels the statement at a chosen point, while other tests use a foreign lock or a file size
// limit. An untouched database is compared byte for byte with B, a restored one by content digest
// with A.
const QString kSales = QStringLiteral("sales");
// Restores are run from here, since a connection to the database being restored would itself count
// as using it.
const QString kMaster = QStringLiteral("master");

QString backupSql(const QString& path) {
    return QStringLiteral("BACKUP DATABASE %1 TO DISK = %2").arg(bracketed(kSales), literal(path));
}

QString restoreSql(const QString& path) {
    return QStringLiteral("RESTORE DATABASE %1 FROM DISK = %2")
        .arg(bracketed(kSales), literal(path));
}

// Void because ASSERT_EQ can only be used in a function that returns nothing. The delete commits
// on its own, and the connection is closed before the caller reads the file's bytes.
void changeDatabase(const QString& file) {
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(file.toUtf8().constData(), &db), SQLITE_OK);
    EXPECT_EQ(sqlite3_exec(db, "DELETE FROM t WHERE id % 2 = 0", nullptr, nullptr, nullptr),
              SQLITE_OK);
    sqlite3_close(db);
}

QStringList restoreLeftovers(const LocalDbInstance& instance) {
    // The marker is matched inside the name, not at its start: a restore's working file carries it
    // after the database's file name.
    return QDir(instance.directory()).entryList(QDir::Files).filter(u".restore-");
}

// The hook belongs to the whole process, not to a test. One left set would fire in later
// statements and could use captured locals that are gone by then.
struct HookGuard {
    ~HookGuard() { localdb::io::progress::setHook({}); }
};

// Runs `work` in a child process that stops itself when the engine reaches `point` (for
// StepWritten: that many chunks), then kills it there. Returns false when the child ended
// without reaching the point.
bool killAt(Point point, long long chunk, const std::function<void()>& work) {
    // The work runs in a fork so that SIGKILL ends it without destructors or clean-up, as a crash
    // would, while the files it touched stay for the parent to inspect.
    const pid_t child = ::fork();
    if (child == 0) {
        // The chunk number counts only for StepWritten; at other points it is ignored. The stop
        // happens inside the hook call, so the engine does nothing past that point before the
        // kill.
        localdb::io::progress::setHook([point, chunk](Point p, long long n) {
            if (p == point && (p != Point::StepWritten || n == chunk)) {
                ::raise(SIGSTOP);
            }
        });
        // A failure must not travel up into the test framework's code in the child. _exit also
        // skips the exit handlers and static destructors copied from the parent.
        try {
            work();
        } catch (...) {
        }
        ::_exit(0);
    }
    // WUNTRACED makes waitpid return for a stopped child too; without it the parent would wait
    // forever for a child that never ends by itself.
    int status = 0;
    ::waitpid(child, &status, WUNTRACED);
    const bool stopped = WIFSTOPPED(status);
    ::kill(child, SIGKILL);
    ::waitpid(child, &status, 0);
    return stopped;
}

// A database of about 50 MB (a dozen 4 MiB chunks), a card of it, and the database changed
// since.
class LocalDbInterrupted : public testing::Test {
protected:
    static void SetUpTestSuite() {
        shared = new LocalDbInstance;
        shared->makeDatabase(kSales, 12000, 4000);
        cardOfA = shared->card(QStringLiteral("card"));
        ASSERT_EQ(shared->run(kSales, backupSql(cardOfA)), std::string());
        // Taken before the first SetUp deletes rows, so it describes exactly what the card holds.
        digestOfA = contentDigest(shared->databaseFile(kSales));
    }
    static void TearDownTestSuite() {
        delete shared;
        shared = nullptr;
    }

    void SetUp() override {
        // Works after any earlier test: if that one restored the card, the even rows are back and
        // go again; if not, they are already gone. Either way the contents differ from the card's.
        changeDatabase(shared->databaseFile(kSales));
        bytesOfB = fileBytes(shared->databaseFile(kSales));
        ASSERT_NE(contentDigest(shared->databaseFile(kSales)), digestOfA);
    }

    // The client cancels at the second chunk (as the window does from its own thread); the
    // statement stops at the next one.
    static std::string runCancelledAtSecondChunk(const QString& database, const QString& sql) {
        HookGuard guard;
        const std::unique_ptr<localdb::EngineConnection> connection = shared->connect(database);
        // The hook runs inside execute, so the cancel arrives while chunk 2 is being reported. An
        // empty result from this function means the statement finished in spite of it.
        localdb::io::progress::setHook([&connection](Point p, long long n) {
            if (p == Point::StepWritten && n == 2) {
                connection->cancel();
            }
        });
        try {
            connection->execute(sql, {}, 0);
        } catch (const Failure& failure) {
            return failure.message().toStdString();
        }
        return {};
    }

    // Static because the framework makes a new fixture object for each test, while the database
    // and the card are too costly to build each time.
    static inline LocalDbInstance* shared = nullptr;
    static inline QString cardOfA;
    static inline QString digestOfA;
    QByteArray bytesOfB;
};

// One row of the kill table. The chunk matters only with StepWritten, so the other points carry 0.
struct KillPoint {
    const char* what;
    Point point;
    long long chunk;
    bool replaced;  // whether the new database is already in place at that point
};

void PrintTo(const KillPoint& c, std::ostream* os) {
    *os << caseLabel(c.what);
}

class RestoreKilled : public LocalDbInterrupted, public testing::WithParamInterface<KillPoint> {};

TEST_P(RestoreKilled, LeavesTheOldDatabaseOrTheWholeNewOne) {
    const KillPoint& k = GetParam();
    // The child opens its own connection, so whatever that holds goes when the child is killed and
    // cannot block the restore below.
    ASSERT_TRUE(killAt(k.point, k.chunk,
                       [] { shared->connect(kMaster)->execute(restoreSql(cardOfA), {}, 0); }))
        << "the restore never reached " << k.what;

    const QString file = shared->databaseFile(kSales);
    if (k.replaced) {
        EXPECT_EQ(contentDigest(file), digestOfA);
    } else {
        EXPECT_EQ(fileBytes(file), bytesOfB) << "killed " << k.what;
    }
    // Checked on both sides of the rename: whichever database is in place must be whole, never a
    // mixture.
    EXPECT_EQ(dbcheck::integrityCheck(file), u"ok");

    // The next restore clears what the killed one left behind, and works.
    ASSERT_EQ(shared->run(kMaster, restoreSql(cardOfA)), std::string());
    EXPECT_EQ(contentDigest(file), digestOfA);
    EXPECT_EQ(restoreLeftovers(*shared), QStringList());
}

// The rename is the dividing line. Up to BeforeReplace the old file must be intact, even with the
// new one complete beside it; from AfterReplace on the new one counts.
INSTANTIATE_TEST_SUITE_P(
    Table, RestoreKilled,
    testing::Values(KillPoint{"after the first chunk", Point::StepWritten, 1, false},
                    KillPoint{"half way", Point::StepWritten, 6, false},
                    KillPoint{"with the new file complete", Point::BeforeReplace, 0, false},
                    KillPoint{"right after the rename", Point::AfterReplace, 0, true}));

TEST_F(LocalDbInterrupted, BackupKilledHalfWayLeavesNoCardToRestore) {
    const QString card = shared->card(QStringLiteral("killed"));
    ASSERT_TRUE(killAt(Point::StepWritten, 3,
                       [card] { shared->connect(kSales)->execute(backupSql(card), {}, 0); }));
    // Error 2 means that nothing may exist under the card's name, although three chunks had been
    // written when the process died.
    const std::string noCard =
        QStringLiteral(
            "Cannot open backup device '%1'. Operating system error 2(The system cannot find the "
            "file specified.).\nRESTORE DATABASE is terminating abnormally.")
            .arg(card)
            .toStdString();
    EXPECT_EQ(shared->run(kMaster, restoreSql(card)), noCard);
    EXPECT_EQ(fileBytes(shared->databaseFile(kSales)), bytesOfB);
}

TEST_F(LocalDbInterrupted, TimeOutOfABackupPutsTheFileBack) {
    HookGuard guard;
    localdb::io::progress::setHook([](Point p, long long n) {
        if (p == Point::StepWritten && n == 2) {
            // Sleeping 1.1 s against a time-out of 1 s uses up the time on any disk, however fast,
            // with chunks still to write.
            QThread::msleep(1100);
        }
    });
    const QString fresh = shared->card(QStringLiteral("fresh"));
    EXPECT_EQ(shared->run(kSales, backupSql(fresh), 1), "Query timeout expired");
    EXPECT_FALSE(QFileInfo::exists(fresh));

    // The second case adds to a card that already holds a set: here the file must return to its
    // earlier bytes, not vanish.
    const QByteArray cardBefore = fileBytes(cardOfA);
    EXPECT_EQ(shared->run(kSales, backupSql(cardOfA), 1), "Query timeout expired");
    EXPECT_EQ(fileBytes(cardOfA), cardBefore);
}

TEST_F(LocalDbInterrupted, TimeOutOfARestoreLeavesTheDatabase) {
    HookGuard guard;
    localdb::io::progress::setHook([](Point p, long long n) {
        if (p == Point::StepWritten && n == 2) {
            QThread::msleep(1100);
        }
    });
    EXPECT_EQ(shared->run(kMaster, restoreSql(cardOfA), 1), "Query timeout expired");
    EXPECT_EQ(fileBytes(shared->databaseFile(kSales)), bytesOfB);
    EXPECT_EQ(restoreLeftovers(*shared), QStringList());
    // Cleared by hand before the guard does it, or the next restore would sleep at its second
    // chunk as well.
    localdb::io::progress::setHook({});
    EXPECT_EQ(shared->run(kMaster, restoreSql(cardOfA), 0), std::string());
    EXPECT_EQ(contentDigest(shared->databaseFile(kSales)), digestOfA);
}

TEST_F(LocalDbInterrupted, CancelledBackupLeavesNoSetAndKeepsTheEarlierOnes) {
    const QString fresh = shared->card(QStringLiteral("cancelled"));
    EXPECT_EQ(runCancelledAtSecondChunk(kSales, backupSql(fresh)), "Operation canceled");
    EXPECT_FALSE(QFileInfo::exists(fresh));

    const QByteArray cardBefore = fileBytes(cardOfA);
    EXPECT_EQ(runCancelledAtSecondChunk(kSales, backupSql(cardOfA)), "Operation canceled");
    EXPECT_EQ(fileBytes(cardOfA), cardBefore);
    EXPECT_EQ(shared->run(kMaster, restoreSql(cardOfA), 0), std::string());
    EXPECT_EQ(contentDigest(shared->databaseFile(kSales)), digestOfA);
}

TEST_F(LocalDbInterrupted, CancelledRestoreLeavesTheDatabase) {
    EXPECT_EQ(runCancelledAtSecondChunk(kMaster, restoreSql(cardOfA)), "Operation canceled");
    EXPECT_EQ(fileBytes(shared->databaseFile(kSales)), bytesOfB);
    EXPECT_EQ(restoreLeftovers(*shared), QStringList());
    EXPECT_EQ(shared->run(kMaster, restoreSql(cardOfA), 0), std::string());
    EXPECT_EQ(contentDigest(shared->databaseFile(kSales)), digestOfA);
}

TEST_F(LocalDbInterrupted, TimeOutWhileAWriterHoldsTheDatabase) {
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(shared->databaseFile(kSales).toUtf8().constData(), &db), SQLITE_OK);
    // An exclusive transaction shuts out readers in rollback-journal mode, so the backup runs out
    // of time before it can read a page, and no card may appear.
    ASSERT_EQ(
        sqlite3_exec(db, "BEGIN EXCLUSIVE; DELETE FROM t WHERE id = 1", nullptr, nullptr, nullptr),
        SQLITE_OK);
    const QString card = shared->card(QStringLiteral("blocked"));
    EXPECT_EQ(shared->run(kSales, backupSql(card), 1), "Query timeout expired");
    EXPECT_FALSE(QFileInfo::exists(card));
    sqlite3_exec(db, "ROLLBACK", nullptr, nullptr, nullptr);
    sqlite3_close(db);
}

// A disk that fills up part way through a set: the process may write only a little more than
// the card holds already.
TEST_F(LocalDbInterrupted, BackupThatRunsOutOfRoomPutsTheFileBack) {
    const QByteArray cardBefore = fileBytes(cardOfA);
    const std::string expected =
        QStringLiteral(
            "Write on \"%1\" failed: 112(There is not enough space on the disk.)\n"
            "BACKUP DATABASE is terminating abnormally.")
            .arg(cardOfA)
            .toStdString();
    // The limit can't be raised again once its hard value is lowered, so it is set in a child.
    // Test failures there would not reach the parent; the exit status carries the result instead.
    const pid_t child = ::fork();
    if (child == 0) {
        ::signal(SIGXFSZ, SIG_IGN);
        // With SIGXFSZ ignored, a write past the limit fails with an error instead of ending the
        // process. The 5,000,000 bytes of room take one 4 MiB chunk (4,194,304 bytes) but not two,
        // so the failure comes after part of the set is written.
        const rlimit limit{rlim_t(cardBefore.size() + 5'000'000),
                           rlim_t(cardBefore.size() + 5'000'000)};
        ::setrlimit(RLIMIT_FSIZE, &limit);
        const std::string result = shared->run(kSales, backupSql(cardOfA));
        ::_exit(result == expected ? 0 : 1);
    }
    int status = 0;
    ::waitpid(child, &status, 0);
    // Tells a child that ended by itself from one ended by a signal, whose exit status would mean
    // nothing.
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0) << "the backup did not fail with: " << expected;
    EXPECT_EQ(fileBytes(cardOfA), cardBefore);
}

}  // namespace
