// `backup-disk backup --keep N`: after the new card has been verified, the newest N cards of the
// database that pass their check stay and its older good cards go; a card that fails its check
// (a partial one, a damaged one) is neither counted nor removed, but named; cards of other
// databases, other files, links and directories stay, and a new card that fails its check keeps
// every older one.
#include "support/LocalDbInstance.h"
#include "support/ProgramWorld.h"
#include "support/ScopedEnv.h"

#include <gtest/gtest.h>
#include <QDir>
#include <QFile>
#include <ostream>

namespace {

const QString kSales = QStringLiteral("sales");

const QStringList kOldCards = {
    QStringLiteral("2020-01-01 0000.sales"),
    QStringLiteral("2020-01-02 0000.SALES"),
    QStringLiteral("2020-01-03 0000.sales"),
    QStringLiteral("2020-01-04 0000.sales"),
};

// What lies beside them and must never be removed.
const QStringList kOthers = {
    QStringLiteral("2019-01-01 0000.other"),
    QStringLiteral("2020-01-05 0000.other"),
    QStringLiteral("notes.sales"),
    QStringLiteral("2019-01-01 0000.sales.bak"),
    QStringLiteral("readme.txt"),
    QStringLiteral(".2019-01-01 0000.sales"),
    QStringLiteral("2019-01-01 0000.salesx"),
};
const QString kDirectoryLikeACard = QStringLiteral("2019-02-01 0000.sales");
const QString kLinkLikeACard = QStringLiteral("2019-03-01 0000.sales");

void writeFile(const QString& path) {
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate)) << path.toStdString();
    file.write("some bytes\n");
}

class CommandKeep : public testing::Test {
protected:
    // The old cards are copies of a real card, but for `damaged`, which end after a few bytes as
    // a backup stopped early leaves its card.
    void makeDirectory(const QStringList& damaged = {}) {
        ASSERT_TRUE(world.isValid());
        const QString scratch = world.card(QStringLiteral("scratch"));
        ASSERT_TRUE(QDir().mkdir(scratch));
        const auto made = world.run({QStringLiteral("backup"), QStringLiteral("--dir"), scratch});
        ASSERT_EQ(made.exitCode, 0) << made.err.toStdString();
        const QStringList madeCards = QDir(scratch).entryList(QDir::Files);
        ASSERT_EQ(madeCards.size(), 1);
        const QString goodCard = QDir(scratch).filePath(madeCards.first());
        for (const QString& name : kOldCards) {
            if (damaged.contains(name)) {
                writeFile(world.card(name));
            } else {
                ASSERT_TRUE(QFile::copy(goodCard, world.card(name))) << name.toStdString();
            }
        }
        ASSERT_TRUE(QDir(scratch).removeRecursively());
        for (const QString& name : kOthers) {
            writeFile(world.card(name));
        }
        ASSERT_TRUE(QDir(world.cards()).mkdir(kDirectoryLikeACard));
        writeFile(world.environment().workDirectory() + QStringLiteral("/linked"));
        ASSERT_TRUE(QFile::link(world.environment().workDirectory() + QStringLiteral("/linked"),
                                world.card(kLinkLikeACard)));
    }

    static QStringList sorted(QStringList names) {
        names.sort();
        return names;
    }

    ProgramWorld world;
};

struct KeepCase {
    const char* label;
    int keep;
    QStringList damaged;
    QStringList oldCardsKept;  // the damaged ones included
};

void PrintTo(const KeepCase& c, std::ostream* os) {
    *os << c.label;
}

class CommandKeepNewest : public CommandKeep, public testing::WithParamInterface<KeepCase> {};

TEST_P(CommandKeepNewest, RemovesOnlyTheDatabasesOlderGoodCards) {
    const KeepCase& c = GetParam();
    ASSERT_NO_FATAL_FAILURE(makeDirectory(c.damaged));
    const QStringList before = world.cardDirectoryEntries();

    const auto run = world.run({QStringLiteral("backup"), QStringLiteral("--dir"), world.cards(),
                                QStringLiteral("--keep"), QString::number(c.keep)});

    // A damaged card found is a good backup with a warning of its own, not a failed one.
    ASSERT_EQ(run.exitCode, c.damaged.isEmpty() ? 0 : 3) << run.err.toStdString();
    for (const QString& name : c.damaged) {
        EXPECT_TRUE(
            run.err.contains(QStringLiteral("The card did not pass its check and is kept: ") +
                             world.card(name) + u'\n'))
            << run.err.toStdString();
    }
    EXPECT_EQ(run.err.contains(
                  c.damaged.size() == 1
                      ? QStringLiteral("The new card is written and passed its check, but 1 older "
                                       "card did not pass its own")
                      : QStringLiteral("The new card is written and passed its check, but %1 older "
                                       "cards did not pass theirs")
                            .arg(c.damaged.size())),
              !c.damaged.isEmpty())
        << run.err.toStdString();
    const QStringList after = world.cardDirectoryEntries();
    QStringList added = after;
    for (const QString& name : before) {
        added.removeAll(name);
    }
    ASSERT_EQ(added.size(), 1) << after.join(u'|').toStdString();
    EXPECT_TRUE(added[0].endsWith(QStringLiteral(".sales")));

    QStringList expected = kOthers + c.oldCardsKept + added;
    expected << kDirectoryLikeACard << kLinkLikeACard;
    EXPECT_EQ(after, sorted(expected));
    EXPECT_TRUE(QFile::exists(world.environment().workDirectory() + QStringLiteral("/linked")));

    EXPECT_TRUE(run.out.contains(QStringLiteral("The backup set on file 1 is valid.\n")))
        << run.out.toStdString();
    for (const QString& name : kOldCards) {
        EXPECT_EQ(run.out.contains(QStringLiteral("Removed the old card: ") + world.card(name)),
                  !c.oldCardsKept.contains(name))
            << name.toStdString();
    }
}

INSTANTIATE_TEST_SUITE_P(
    Table, CommandKeepNewest,
    testing::Values(KeepCase{"keep_1", 1, {}, {}}, KeepCase{"keep_2", 2, {}, {kOldCards[3]}},
                    KeepCase{"keep_4", 4, {}, {kOldCards[1], kOldCards[2], kOldCards[3]}},
                    KeepCase{"keep_5", 5, {}, kOldCards}, KeepCase{"keep_50", 50, {}, kOldCards},
                    // A backup stopped early left the newest old card partial: it is not one
                    // of the two kept, and it stays.
                    KeepCase{"partial_newest_kept_not_counted",
                             2,
                             {kOldCards[3]},
                             {kOldCards[2], kOldCards[3]}},
                    KeepCase{"damaged_oldest_never_removed", 1, {kOldCards[0]}, {kOldCards[0]}},
                    KeepCase{"two_damaged_never_removed",
                             1,
                             {kOldCards[0], kOldCards[2]},
                             {kOldCards[0], kOldCards[2]}}),
    [](const testing::TestParamInfo<KeepCase>& info) { return std::string(info.param.label); });

// Every card is checked over one login to the server, however many there are: a remote server
// is not logged in to once a card.
TEST_F(CommandKeep, ChecksEveryCardOverOneLogin) {
    ASSERT_NO_FATAL_FAILURE(makeDirectory());
    const ScopedEnv statementLog("QT_LOGGING_RULES", "backupdisk.statement=true");

    const auto run = world.run({QStringLiteral("backup"), QStringLiteral("--dir"), world.cards(),
                                QStringLiteral("--keep"), QStringLiteral("2")});

    ASSERT_EQ(run.exitCode, 0) << run.err.toStdString();
    const QStringList lines = run.err.split(u'\n');
    // The new card and the four old ones were checked, by one connection to master.
    EXPECT_EQ(lines.filter(QStringLiteral("RESTORE VERIFYONLY"))
                  .filter(QStringLiteral("succeeded"))
                  .size(),
              5)
        << run.err.toStdString();
    EXPECT_EQ(lines.filter(QStringLiteral("ms: connect")).filter(QStringLiteral("master")).size(),
              1)
        << run.err.toStdString();
}

// The database was damaged before the backup: the card is written, but it does not pass its
// check, so no older card goes.
TEST_F(CommandKeep, ANewCardThatFailsItsCheckKeepsEveryOlderCard) {
    ASSERT_NO_FATAL_FAILURE(makeDirectory());
    dbcheck::damageTableRoot(world.databaseFile(kSales));
    const QStringList before = world.cardDirectoryEntries();

    const auto run = world.run({QStringLiteral("backup"), QStringLiteral("--dir"), world.cards(),
                                QStringLiteral("--keep"), QStringLiteral("1")});

    EXPECT_EQ(run.exitCode, 1);
    EXPECT_EQ(
        run.err,
        QStringLiteral("The backup card is damaged: the structure of its backup sets is wrong.\n"
                       "VERIFY DATABASE is terminating abnormally.\n"
                       "The new card did not pass its check; every old card is kept.\n"));
    QStringList after = world.cardDirectoryEntries();
    for (const QString& name : before) {
        EXPECT_TRUE(after.removeOne(name)) << name.toStdString();
    }
    EXPECT_EQ(after.size(), 1) << "the new card stays too";
}

}  // namespace
