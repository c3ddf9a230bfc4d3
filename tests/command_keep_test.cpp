// `backup-disk backup --keep N`: after the new card has been verified, the oldest cards of the
// database beyond the newest N go; cards of other databases, other files, links and
// directories stay, and a new card that fails its check keeps every older one.
#include "support/LocalDbInstance.h"
#include "support/ProgramWorld.h"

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
    void SetUp() override {
        ASSERT_TRUE(world.isValid());
        for (const QString& name : kOldCards + kOthers) {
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
    int keep;
    QStringList oldCardsKept;
};

void PrintTo(const KeepCase& c, std::ostream* os) {
    *os << "keep " << c.keep;
}

class CommandKeepNewest : public CommandKeep, public testing::WithParamInterface<KeepCase> {};

TEST_P(CommandKeepNewest, RemovesOnlyTheDatabasesOldestCards) {
    const KeepCase& c = GetParam();
    const QStringList before = world.cardDirectoryEntries();

    const auto run = world.run({QStringLiteral("backup"), QStringLiteral("--dir"), world.cards(),
                                QStringLiteral("--keep"), QString::number(c.keep)});

    ASSERT_EQ(run.exitCode, 0) << run.err.toStdString();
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
        EXPECT_EQ(run.out.contains(QStringLiteral("已删除旧备份卡：") + world.card(name)),
                  !c.oldCardsKept.contains(name))
            << name.toStdString();
    }
}

INSTANTIATE_TEST_SUITE_P(Table, CommandKeepNewest,
                         testing::Values(KeepCase{1, {}}, KeepCase{2, {kOldCards[3]}},
                                         KeepCase{4, {kOldCards[1], kOldCards[2], kOldCards[3]}},
                                         KeepCase{5, kOldCards}, KeepCase{50, kOldCards}));

// The database was damaged before the backup: the card is written, but it does not pass its
// check, so no older card goes.
TEST_F(CommandKeep, ANewCardThatFailsItsCheckKeepsEveryOlderCard) {
    dbcheck::damageTableRoot(world.databaseFile(kSales));
    const QStringList before = world.cardDirectoryEntries();

    const auto run = world.run({QStringLiteral("backup"), QStringLiteral("--dir"), world.cards(),
                                QStringLiteral("--keep"), QStringLiteral("1")});

    EXPECT_EQ(run.exitCode, 1);
    EXPECT_EQ(run.err, QStringLiteral("Damage to the backup set was detected.\n"
                                      "VERIFY DATABASE is terminating abnormally.\n"
                                      "新备份卡没有通过检查，旧备份卡都保留。\n"));
    QStringList after = world.cardDirectoryEntries();
    for (const QString& name : before) {
        EXPECT_TRUE(after.removeOne(name)) << name.toStdString();
    }
    EXPECT_EQ(after.size(), 1) << "the new card stays too";
}

}  // namespace
