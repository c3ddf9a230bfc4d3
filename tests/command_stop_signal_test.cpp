// A scheduled backup told to stop (SIGTERM at a service stop or logout, SIGINT from a terminal,
// SIGHUP when its terminal goes) while the server writes the card: the statement is stopped as
// a cancel stops it, nothing partial is left in the card directory, and the run ends with
// 128 + the signal's number and says why.
#include "support/ProgramWorld.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sqlite3.h>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QProcess>
#include <ostream>

namespace {

struct SignalCase {
    const char* name;
    int signalNumber;
};

std::ostream& operator<<(std::ostream& out, const SignalCase& c) {
    return out << c.name;
}

// Whether the process holds a file of the directory open: the server has begun the card.
bool holdsFileIn(qint64 pid, const QString& directory) {
    const QDir descriptors(QStringLiteral("/proc/%1/fd").arg(pid));
    for (const QString& fd : descriptors.entryList(QDir::Files | QDir::System)) {
        const QString target = QFileInfo(descriptors.filePath(fd)).symLinkTarget();
        if (target.startsWith(directory + u'/')) {
            return true;
        }
    }
    return false;
}

class CommandStopSignal : public testing::TestWithParam<SignalCase> {
protected:
    void SetUp() override {
        ASSERT_TRUE(world.isValid());
        // Enough pages that the copy is still under way when the signal comes.
        sqlite3* db = nullptr;
        ASSERT_EQ(
            sqlite3_open(world.databaseFile(QStringLiteral("sales")).toUtf8().constData(), &db),
            SQLITE_OK);
        const int rc = sqlite3_exec(db,
                                    "CREATE TABLE bulk(payload BLOB);"
                                    "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM "
                                    "n WHERE i < 256) INSERT INTO bulk SELECT randomblob(1048576) "
                                    "FROM n;",
                                    nullptr, nullptr, nullptr);
        sqlite3_close(db);
        ASSERT_EQ(rc, SQLITE_OK);
    }

    ProgramWorld world;
};

TEST_P(CommandStopSignal, StopsTheBackupAndLeavesNoCard) {
    const SignalCase& c = GetParam();
    QProcess process;
    process.setWorkingDirectory(world.environment().workDirectory());
    process.start(world.program(),
                  {QStringLiteral("backup"), QStringLiteral("--dir"), world.cards()});
    ASSERT_TRUE(process.waitForStarted());
    QElapsedTimer waited;
    waited.start();
    while (!holdsFileIn(process.processId(), world.cards())) {
        ASSERT_EQ(process.state(), QProcess::Running)
            << "the backup ended before its card was begun: "
            << process.readAllStandardError().toStdString();
        ASSERT_LT(waited.elapsed(), 60000);
    }
    ASSERT_EQ(::kill(pid_t(process.processId()), c.signalNumber), 0);
    ASSERT_TRUE(process.waitForFinished(60000));

    EXPECT_EQ(process.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(process.exitCode(), 128 + c.signalNumber);
    const QString err = QString::fromUtf8(process.readAllStandardError());
    EXPECT_TRUE(err.endsWith(QStringLiteral("Stopped on %1.\n").arg(QLatin1String(c.name))))
        << err.toStdString();
    EXPECT_EQ(world.cardDirectoryEntries(), QStringList()) << "nothing partial is left";
}

// The signal comes once the card has its name, while --keep checks the cards: the card is
// whole, and the run says it was stopped during the checks, not that the card is bad.
TEST_P(CommandStopSignal, DuringTheChecksTheCardIsNotCalledBad) {
    const SignalCase& c = GetParam();
    QProcess process;
    process.setWorkingDirectory(world.environment().workDirectory());
    process.start(world.program(), {QStringLiteral("backup"), QStringLiteral("--dir"),
                                    world.cards(), QStringLiteral("--keep"), QStringLiteral("1")});
    ASSERT_TRUE(process.waitForStarted());
    QElapsedTimer waited;
    waited.start();
    QStringList cards;
    while ((cards = QDir(world.cards()).entryList({QStringLiteral("*.sales")}, QDir::Files))
               .isEmpty()) {
        ASSERT_EQ(process.state(), QProcess::Running)
            << "the backup ended before its card had its name: "
            << process.readAllStandardError().toStdString();
        ASSERT_LT(waited.elapsed(), 120000);
    }
    ASSERT_EQ(::kill(pid_t(process.processId()), c.signalNumber), 0);
    ASSERT_TRUE(process.waitForFinished(60000));

    EXPECT_EQ(process.exitCode(), 128 + c.signalNumber);
    const QString err = QString::fromUtf8(process.readAllStandardError());
    EXPECT_FALSE(err.contains(QStringLiteral("The new card did not pass its check")))
        << err.toStdString();
    EXPECT_TRUE(err.contains(
        QStringLiteral("The new card is written; a stop signal came while the cards were checked")))
        << err.toStdString();
    const auto verify = world.run({QStringLiteral("verify"), world.card(cards.first())});
    EXPECT_EQ(verify.exitCode, 0) << verify.err.toStdString();
}

INSTANTIATE_TEST_SUITE_P(Cases, CommandStopSignal,
                         ::testing::Values(SignalCase{"SIGTERM", SIGTERM},
                                           SignalCase{"SIGINT", SIGINT},
                                           SignalCase{"SIGHUP", SIGHUP}),
                         [](const ::testing::TestParamInfo<SignalCase>& info) {
                             return std::string(info.param.name);
                         });

}  // namespace
