// A new card is whole or absent: a backup cut off at any moment leaves nothing under the card's
// name and nothing a listing of cards shows, the next backup to that name works and clears what
// the dead one left, and a card that takes the name while a backup writes is never overwritten.
#include "core/BackupCards.h"
#include "platform/MatchingFiles.h"
#include "support/BackupStatements.h"
#include "support/ChildProcess.h"
#include "support/LocalDbInstance.h"
#include "support/TestNames.h"

#include <gtest/gtest.h>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <cstdio>
#include <ostream>
#include <string>

namespace {

using dbcheck::contentDigest;
using dbcheck::fileBytes;
using localdb::io::progress::Point;

const QString kSales = QStringLiteral("sales");
const QString kMaster = QStringLiteral("master");

// About 12 MB: three chunks of copying.
class NewCard : public testing::Test {
protected:
    void SetUp() override { instance.makeDatabase(kSales, 3000, 4000); }

    std::string backUp() const { return instance.run(kSales, backupSql(kSales, card)); }

    // Every name in the cards' directory, hidden ones included.
    QStringList everyName() const {
        return QDir(instance.cards())
            .entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    }

    QStringList listedCards() const {
        return platform::matchingFiles(instance.cards(), cards::cardMask(kSales));
    }

    void expectCardHoldsSales() const {
        const QString copy = QStringLiteral("copy");
        ASSERT_EQ(instance.run(kMaster, restoreSql(copy, card)), std::string());
        EXPECT_EQ(contentDigest(instance.databaseFile(copy)),
                  contentDigest(instance.databaseFile(kSales)));
    }

    LocalDbInstance instance;
    const QString cardName = QStringLiteral("2024-05-01 1432.sales");
    const QString card = instance.card(cardName);
};

struct Stop {
    const char* what;
    Point point;
    long long chunk;
};

void PrintTo(const Stop& c, std::ostream* os) {
    *os << caseLabel(c.what);
}

const Stop kStops[] = {
    {"card opened", Point::DeviceOpened, 0},
    {"after the first chunk", Point::StepWritten, 1},
    {"after the second chunk", Point::StepWritten, 2},
    {"with the card complete", Point::CardComplete, 0},
};

class NewCardKilled : public NewCard, public testing::WithParamInterface<Stop> {};

TEST_P(NewCardKilled, LeavesNoCardAndTheNextBackupWorks) {
    const Stop& s = GetParam();
    {
        StoppedChild backup(s.point, s.chunk, [&] { return backUp(); });
        ASSERT_TRUE(backup.stopped()) << "the backup never reached " << s.what;
        backup.kill();
    }
    EXPECT_FALSE(QFileInfo::exists(card)) << "a file has the card's name";
    EXPECT_EQ(listedCards(), QStringList());
    EXPECT_FALSE(everyName().isEmpty()) << "the killed backup left no file to clear";

    ASSERT_EQ(backUp(), std::string());
    EXPECT_EQ(listedCards(), QStringList{cardName});
    EXPECT_EQ(everyName(), QStringList{cardName}) << "what the killed backup left stays";
    expectCardHoldsSales();
}

INSTANTIATE_TEST_SUITE_P(Table, NewCardKilled, testing::ValuesIn(kStops));

// What a killed backup left for a card of another minute goes at the next backup of the database
// into the directory; what a backup still writing holds, and what another database's backup
// left, stay.
TEST_F(NewCard, TheNextBackupClearsWhatDeadBackupsOfTheDatabaseLeftThere) {
    const QString earlier = instance.card(QStringLiteral("2024-05-01 1431.sales"));
    const QString writing = instance.card(QStringLiteral("2024-05-01 1430.SALES"));
    {
        StoppedChild dead(Point::StepWritten, 1,
                          [&] { return instance.run(kSales, backupSql(kSales, earlier)); });
        ASSERT_TRUE(dead.stopped());
        dead.kill();
    }
    const QStringList leftByTheDead = everyName();
    ASSERT_EQ(leftByTheDead.size(), 1) << leftByTheDead.join(u'|').toStdString();
    ASSERT_TRUE(leftByTheDead[0].startsWith(QStringLiteral(".2024-05-01 1431.sales~part-")));
    // A hidden name of another database's card, which nobody holds either.
    const QString otherPart = QStringLiteral(".2024-05-01 1429.other~part-Abc123");
    ASSERT_TRUE(QFile(instance.card(otherPart)).open(QIODevice::WriteOnly));
    StoppedChild alive(Point::StepWritten, 1,
                       [&] { return instance.run(kSales, backupSql(kSales, writing)); });
    ASSERT_TRUE(alive.stopped());
    QStringList held = everyName();
    held.removeAll(leftByTheDead[0]);
    held.removeAll(otherPart);
    ASSERT_EQ(held.size(), 1);

    ASSERT_EQ(backUp(), std::string());

    EXPECT_EQ(everyName(), (QStringList{otherPart, held[0], cardName}))
        << "the dead backup's file stays, or a held one went";
    alive.kill();
}

// Another card takes the name while a backup writes a new card there: the backup fails as one
// that meets a card in use, and the other card stays as it is.
struct Arrival {
    const char* what;
    Point point;
    long long chunk;
    bool byBackup;  // another backup makes it, or it is renamed there
};

void PrintTo(const Arrival& c, std::ostream* os) {
    *os << caseLabel(c.what);
}

class CardArrives : public NewCard, public testing::WithParamInterface<Arrival> {};

TEST_P(CardArrives, IsNeverOverwritten) {
    const Arrival& a = GetParam();
    const QString other = instance.card(QStringLiteral("other"));
    if (!a.byBackup) {
        ASSERT_EQ(instance.run(kSales, backupSql(kSales, other)), std::string());
    }
    StoppedChild first(a.point, a.chunk, [&] { return backUp(); });
    ASSERT_TRUE(first.stopped());
    if (a.byBackup) {
        ASSERT_EQ(backUp(), std::string()) << "the second backup to the card failed";
    } else {
        ASSERT_EQ(std::rename(other.toUtf8().constData(), card.toUtf8().constData()), 0);
    }
    const QByteArray arrived = fileBytes(card);
    ASSERT_FALSE(arrived.isEmpty());

    const std::string inUse =
        QStringLiteral(
            "Cannot open backup device '%1'. Operating system error 32(The process cannot access "
            "the file because it is being used by another process.).\n"
            "BACKUP DATABASE is terminating abnormally.")
            .arg(card)
            .toStdString();
    EXPECT_EQ(first.resume(), inUse);
    EXPECT_TRUE(fileBytes(card) == arrived) << "the card that arrived was changed";
    EXPECT_EQ(everyName(), QStringList{cardName});
    expectCardHoldsSales();
}

INSTANTIATE_TEST_SUITE_P(
    Table, CardArrives,
    testing::Values(Arrival{"made by another backup while one copies", Point::StepWritten, 1, true},
                    Arrival{"renamed there while one copies", Point::StepWritten, 2, false},
                    Arrival{"renamed there with the card complete", Point::CardComplete, 0, false},
                    Arrival{"made by another backup with the card complete", Point::CardComplete, 0,
                            true}));

}  // namespace
