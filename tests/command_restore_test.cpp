// `backup-disk restore CARD`: the restore button's checks and statement without the window. It
// asks on a terminal, and without one restores only when told to with --yes.
#include "core/ServerStatements.h"
#include "localdb/EngineConnection.h"
#include "support/LocalDbInstance.h"
#include "support/ProgramWorld.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sqlite3.h>
#include <unistd.h>
#include <QFile>
#include <QProcess>
#include <ostream>

namespace {

// Runs the program's restore on a real database file and judges the outcome by a digest of the
// file's contents. The fixture backs the database up, deletes rows and keeps the digest from
// before and after, so comparing digest() with original or changed tells a restore from an
// untouched database. One test passes --yes, a table of answers goes through a pseudo-terminal,
// and a second table holds command lines that must be refused with an exact message.
const QString kSales = QStringLiteral("sales");

// A card of the database as it is, then the data changed, so that only a restore brings the
// card's data back.
class CommandRestore : public testing::Test {
protected:
    // The order matters: the card has to be made while the rows are still there. A fatal assertion
    // here makes googletest skip the test body, so no test runs on a half-made card.
    void SetUp() override {
        ASSERT_TRUE(world.isValid());
        card = world.card(QStringLiteral("2024-05-01 1432.sales"));
        localdb::EngineConnection(world.instanceDirectory(), kSales)
            .execute(statements::backupStatement(kSales, card), {}, 0);
        original = dbcheck::contentDigest(world.databaseFile(kSales));
        sqlite3* db = nullptr;
        ASSERT_EQ(sqlite3_open(world.databaseFile(kSales).toUtf8().constData(), &db), SQLITE_OK);
        // Only rows with an even id go: of ids 1 to 4, the rows 1 and 3 stay.
        ASSERT_EQ(sqlite3_exec(db, "DELETE FROM t WHERE id % 2 = 0", nullptr, nullptr, nullptr),
                  SQLITE_OK);
        sqlite3_close(db);
        changed = dbcheck::contentDigest(world.databaseFile(kSales));
        // With equal digests the later comparisons would pass whether or not a restore took place.
        ASSERT_NE(changed, original);
    }

    QString digest() const { return dbcheck::contentDigest(world.databaseFile(kSales)); }

    // Runs the program with a terminal on its standard input that answers `answer`.
    ProgramWorld::Run runOnTerminal(const QStringList& arguments, const QByteArray& answer) {
        ProgramWorld::Run result;
        // O_NOCTTY keeps the pair from becoming the test process's own controlling terminal. The
        // checks are EXPECT because a googletest ASSERT cannot stand in a function that returns a
        // value.
        const int master = ::posix_openpt(O_RDWR | O_NOCTTY);
        EXPECT_GE(master, 0);
        EXPECT_EQ(::grantpt(master), 0);
        EXPECT_EQ(::unlockpt(master), 0);
        const int slave = ::open(::ptsname(master), O_RDWR | O_NOCTTY);
        EXPECT_GE(slave, 0);
        // The terminal holds the answer until the program reads it, so it can be written before
        // the start and needs no timing.
        EXPECT_EQ(::write(master, answer.constData(), size_t(answer.size())), answer.size());
        QProcess process;
        process.setWorkingDirectory(world.environment().workDirectory());
        // Runs in the child between fork and exec, so only the child's standard input changes; its
        // output and error stay pipes that are read separately below.
        process.setChildProcessModifier([slave] { ::dup2(slave, STDIN_FILENO); });
        process.start(world.program(), arguments);
        // Both ends stay open during the wait: closing the master earlier would hang up the
        // terminal under a program still reading from it.
        process.waitForFinished(60000);
        ::close(slave);
        ::close(master);
        result.exitCode = process.exitCode();
        result.out = QString::fromUtf8(process.readAllStandardOutput());
        result.err = QString::fromUtf8(process.readAllStandardError());
        return result;
    }

    ProgramWorld world;
    QString card;
    QString original;
    QString changed;
};

TEST_F(CommandRestore, WithYesRestoresTheCardsData) {
    const auto run = world.run({QStringLiteral("restore"), card, QStringLiteral("--yes")});

    EXPECT_EQ(run.exitCode, 0) << run.err.toStdString();
    EXPECT_EQ(digest(), original);
    EXPECT_TRUE(run.out.endsWith(QStringLiteral("The database \"sales\" is restored.\n")))
        << run.out.toStdString();
}

struct TerminalCase {
    const char* label;
    QByteArray answer;
    bool restored;
};

// googletest finds this overload by argument type and shows the label in place of the raw bytes.
void PrintTo(const TerminalCase& c, std::ostream* os) {
    *os << c.label;
}

class CommandRestoreAsks : public CommandRestore,
                           public testing::WithParamInterface<TerminalCase> {};

TEST_P(CommandRestoreAsks, OnATerminalRestoresOnlyAfterYes) {
    const TerminalCase& c = GetParam();
    const auto run = runOnTerminal({QStringLiteral("restore"), card}, c.answer);

    EXPECT_EQ(run.exitCode, c.restored ? 0 : 1) << run.err.toStdString();
    // The question belongs on standard error, and only its start is compared because more may
    // follow it.
    EXPECT_TRUE(run.err.startsWith(QStringLiteral(
        "Restore the database \"sales\"? It replaces the database as it is now. [y/N] ")))
        << run.err.toStdString();
    EXPECT_EQ(digest(), c.restored ? original : changed);
}

// "YES" shows that case is ignored, and a bare Enter takes the default N. \x04 is the terminal's
// end-of-file character: at the start of a line it makes the read return nothing, which must also
// count as no.
INSTANTIATE_TEST_SUITE_P(
    Table, CommandRestoreAsks,
    testing::Values(TerminalCase{"y", "y\n", true}, TerminalCase{"yes", "YES\n", true},
                    TerminalCase{"n", "n\n", false}, TerminalCase{"enter", "\n", false},
                    TerminalCase{"end_of_input", "\x04", false}),
    [](const testing::TestParamInfo<TerminalCase>& info) { return std::string(info.param.label); });

struct Refusal {
    const char* label;
    QStringList arguments;  // "{card}" stands for the card
    int exitCode;
    const char* error;
};

void PrintTo(const Refusal& c, std::ostream* os) {
    *os << c.label;
}

class CommandRestoreRefusal : public CommandRestore, public testing::WithParamInterface<Refusal> {};

TEST_P(CommandRestoreRefusal, SaysWhyAndChangesNothing) {
    const Refusal& c = GetParam();
    // The copy has the same bytes as the sales card, so the name alone makes it another database's
    // card.
    QFile::copy(card, world.card(QStringLiteral("2024-05-01 1432.other")));
    QStringList arguments;
    for (const QString& argument : c.arguments) {
        // The table is built before any fixture exists, so the cards directory is filled in here.
        // replace() changes its string in place, hence the copy of the const argument.
        arguments.append(QString(argument).replace(QStringLiteral("{cards}"), world.cards()));
    }

    const auto run = world.run(arguments);

    EXPECT_EQ(run.exitCode, c.exitCode) << run.err.toStdString();
    EXPECT_EQ(run.err.section(u'\n', 0, 0),
              QString::fromUtf8(c.error).replace(QStringLiteral("{cards}"), world.cards()));
    EXPECT_EQ(digest(), changed);
}

// Exit code 2 goes with a command line that lacks something, 1 with a card that is turned down;
// --yes does not get round either check.
INSTANTIATE_TEST_SUITE_P(
    Table, CommandRestoreRefusal,
    testing::Values(
        Refusal{"no_terminal_no_yes",
                {"restore", "{cards}/2024-05-01 1432.sales"},
                2,
                "backup-disk restore: a restore replaces the database: without a terminal to ask "
                "on, give --yes"},
        Refusal{"another_databases_card",
                {"restore", "{cards}/2024-05-01 1432.other", "--yes"},
                1,
                "Not a backup card of the database \"sales\": {cards}/2024-05-01 1432.other"},
        Refusal{"no_card",
                {"restore", "--yes"},
                2,
                "backup-disk restore: which card? CARD is missing"}),
    [](const testing::TestParamInfo<Refusal>& info) { return std::string(info.param.label); });

}  // namespace
