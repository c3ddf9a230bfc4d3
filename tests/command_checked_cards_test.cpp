// The checked-card record: a card that passed its whole check and is the same file since is not
// read again by `backup --keep` or `status`, but for each night's share of the kept cards, read
// whole again so that every kept card is read within the set number of nights; a card whose
// device, inode, size, modification time or index changed is read at once, and a record that is
// missing or not understood leaves every card to be read as before. The cards are real cards of
// the tool; which of them a run read, the statement log tells (RESTORE VERIFYONLY by path).
#include "config/CheckedCardRecord.h"
#include "config/ToolSettings.h"
#include "support/ProgramWorld.h"
#include "support/ScopedEnv.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <QDir>
#include <QFile>
#include <QSet>
#include <functional>
#include <ostream>

namespace {

// The old cards, oldest first.
const QStringList kCards = {
    QStringLiteral("2020-01-01 0000.sales"), QStringLiteral("2020-01-02 0000.sales"),
    QStringLiteral("2020-01-03 0000.sales"), QStringLiteral("2020-01-04 0000.sales"),
    QStringLiteral("2020-01-05 0000.sales"),
};

struct stat statOf(const QString& path) {
    struct stat facts {};
    EXPECT_EQ(::stat(QFile::encodeName(path).constData(), &facts), 0) << path.toStdString();
    return facts;
}

void setModified(const QString& path, const timespec& modified) {
    const timespec times[2] = {{0, UTIME_OMIT}, modified};
    ASSERT_EQ(::utimensat(AT_FDCWD, QFile::encodeName(path).constData(), times, 0), 0)
        << path.toStdString();
}

QByteArray flippedInTheMiddle(QByteArray bytes) {
    bytes[bytes.size() / 2] = char(bytes[bytes.size() / 2] ^ 0x5a);
    return bytes;
}

QByteArray contentsOf(const QString& path) {
    QFile file(path);
    EXPECT_TRUE(file.open(QIODevice::ReadOnly)) << path.toStdString();
    return file.readAll();
}

// Writes `bytes` over the file where it lies: the same inode.
void writeInPlace(const QString& path, const QByteArray& bytes) {
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadWrite)) << path.toStdString();
    ASSERT_EQ(file.write(bytes), bytes.size());
}

class CheckedCards : public testing::Test {
protected:
    struct Night {
        int exitCode = -1;
        QSet<QString> read;  // the old cards the run read whole
        QString err;
    };

    void SetUp() override { ASSERT_TRUE(world.isValid()); }

    // A real card of the database, made apart from the card directory.
    QString makeCard(const QString& scratchName) {
        const QString scratch = world.environment().workDirectory() + u'/' + scratchName;
        EXPECT_TRUE(QDir().mkpath(scratch));
        const auto made = world.run({QStringLiteral("backup"), QStringLiteral("--dir"), scratch});
        EXPECT_EQ(made.exitCode, 0) << made.err.toStdString();
        const QStringList cards = QDir(scratch).entryList(QDir::Files);
        EXPECT_EQ(cards.size(), 1);
        return cards.isEmpty() ? QString() : QDir(scratch).filePath(cards.first());
    }

    // `count` old cards, each a copy of one real card.
    void makeCards(qsizetype count) {
        const QString card = makeCard(QStringLiteral("scratch"));
        ASSERT_FALSE(card.isEmpty());
        for (qsizetype i = 0; i < count; ++i) {
            ASSERT_TRUE(QFile::copy(card, world.card(kCards[i])));
        }
    }

    // One backup with --keep, as the scheduled run makes it each night. Its new card is removed
    // after it, so that the next night, in the same minute, may take its name and the old cards
    // stay the same.
    Night night(int keep = 10) {
        const QStringList before = world.cardDirectoryEntries();
        const ScopedEnv statementLog("QT_LOGGING_RULES", "backupdisk.statement=true");
        const auto run =
            world.run({QStringLiteral("backup"), QStringLiteral("--dir"), world.cards(),
                       QStringLiteral("--keep"), QString::number(keep)});
        Night night{run.exitCode, readCards(run.err), run.err};
        for (const QString& name : world.cardDirectoryEntries()) {
            if (!before.contains(name)) {
                EXPECT_TRUE(night.read.remove(world.card(name))) << "the new card is read";
                EXPECT_TRUE(QFile::remove(world.card(name)));
            }
        }
        return night;
    }

    ProgramWorld::Run status() {
        const ScopedEnv statementLog("QT_LOGGING_RULES", "backupdisk.statement=true");
        return world.run({QStringLiteral("status"), QStringLiteral("--dir"), world.cards()});
    }

    // The cards whose RESTORE VERIFYONLY the statement log shows.
    static QSet<QString> readCards(const QString& log) {
        QSet<QString> read;
        for (const QString& line : log.split(u'\n')) {
            const qsizetype from =
                line.indexOf(QStringLiteral("RESTORE VERIFYONLY FROM DISK = N'"));
            if (from < 0 || line.contains(QStringLiteral(" start: "))) {
                continue;
            }
            const qsizetype start = line.indexOf(u'\'', from) + 1;
            read.insert(line.mid(start, line.indexOf(u'\'', start) - start));
        }
        return read;
    }

    QSet<QString> paths(std::initializer_list<int> indexes) const {
        QSet<QString> result;
        for (int i : indexes) {
            result.insert(world.card(kCards[i]));
        }
        return result;
    }

    // Damages the card in a way that leaves its device, inode, size, modification time and index
    // as they were: only reading it whole tells.
    void damageUnseen(const QString& path) {
        const struct stat before = statOf(path);
        writeInPlace(path, flippedInTheMiddle(contentsOf(path)));
        setModified(path, before.st_mtim);
    }

    ProgramWorld world;
};

// A record hit goes unread: a card damaged unseen after its check passes on the nights the
// record vouches for it, and is found on the night its turn to be read again comes. Each night
// reads the ceil(n / nights) kept cards read longest ago, the oldest first.
TEST_F(CheckedCards, ARecordedCardIsReadAgainOnlyInItsTurn) {
    config::setCardRereadNights(3);
    ASSERT_NO_FATAL_FAILURE(makeCards(4));

    const Night first = night();
    ASSERT_EQ(first.exitCode, 0) << first.err.toStdString();
    EXPECT_EQ(first.read, paths({0, 1, 2, 3})) << "no card is recorded yet";
    damageUnseen(world.card(kCards[2]));

    const Night second = night();
    EXPECT_EQ(second.exitCode, 0) << second.err.toStdString();
    EXPECT_EQ(second.read, paths({0, 1}));
    EXPECT_FALSE(second.err.contains(world.card(kCards[2]) + u'\n')) << second.err.toStdString();

    const Night third = night();
    EXPECT_EQ(third.exitCode, 3) << third.err.toStdString();
    EXPECT_EQ(third.read, paths({2, 3}));
    EXPECT_TRUE(third.err.contains(QStringLiteral("The card did not pass its check and is kept: ") +
                                   world.card(kCards[2])))
        << third.err.toStdString();

    // A card found damaged is no longer vouched for: it is read every night.
    const Night fourth = night();
    EXPECT_EQ(fourth.exitCode, 3);
    EXPECT_EQ(fourth.read, paths({0, 1, 2}));
}

struct RotationCase {
    const char* label;
    int cards;
    int nights;
};

void PrintTo(const RotationCase& c, std::ostream* os) {
    *os << c.label;
}

class CheckedCardsRotation : public CheckedCards,
                             public testing::WithParamInterface<RotationCase> {};

// Within the set number of nights every kept card has been read whole again, and no night reads
// more than its share.
TEST_P(CheckedCardsRotation, EveryKeptCardIsReadWithinTheNights) {
    const RotationCase& c = GetParam();
    config::setCardRereadNights(c.nights);
    ASSERT_NO_FATAL_FAILURE(makeCards(c.cards));
    ASSERT_EQ(night().exitCode, 0);

    const qsizetype share = (c.cards + c.nights - 1) / c.nights;
    QSet<QString> readAgain;
    for (int i = 0; i < c.nights; ++i) {
        const Night next = night();
        ASSERT_EQ(next.exitCode, 0) << next.err.toStdString();
        EXPECT_EQ(next.read.size(), share) << "night " << i + 2;
        readAgain += next.read;
    }
    QSet<QString> all;
    for (int i = 0; i < c.cards; ++i) {
        all.insert(world.card(kCards[i]));
    }
    EXPECT_EQ(readAgain, all);
}

INSTANTIATE_TEST_SUITE_P(Table, CheckedCardsRotation,
                         testing::Values(RotationCase{"five_cards_in_three_nights", 5, 3},
                                         RotationCase{"three_cards_in_three_nights", 3, 3},
                                         RotationCase{"two_cards_in_five_nights", 2, 5}),
                         [](const testing::TestParamInfo<RotationCase>& info) {
                             return std::string(info.param.label);
                         });

struct ChangeCase {
    const char* label;
    // Changes the card at `path` into a damaged one; `other` is another real card of the
    // database, of the same size.
    std::function<void(const QString& path, const QString& other)> change;
    bool readAtOnce;
};

void PrintTo(const ChangeCase& c, std::ostream* os) {
    *os << c.label;
}

class CheckedCardsChange : public CheckedCards, public testing::WithParamInterface<ChangeCase> {};

// A card changed since its check is read on the next night, whatever its turn: the record knows
// it only as it stood.
TEST_P(CheckedCardsChange, AChangedCardIsReadAtOnce) {
    const ChangeCase& c = GetParam();
    config::setCardRereadNights(1000);
    ASSERT_NO_FATAL_FAILURE(makeCards(3));
    const QString other = makeCard(QStringLiteral("other"));
    const QString victim = world.card(kCards[2]);
    ASSERT_EQ(QFileInfo(other).size(), QFileInfo(victim).size());
    ASSERT_EQ(night().exitCode, 0);

    c.change(victim, other);

    const Night next = night();
    // The oldest card is the night's share; the middle one is left alone.
    EXPECT_EQ(next.read, c.readAtOnce ? paths({0, 2}) : paths({0})) << next.err.toStdString();
    EXPECT_EQ(next.exitCode, c.readAtOnce ? 3 : 0) << next.err.toStdString();
}

INSTANTIATE_TEST_SUITE_P(
    Table, CheckedCardsChange,
    testing::Values(ChangeCase{"unchanged_identity_goes_unread",
                               [](const QString& path, const QString&) {
                                   const struct stat before = statOf(path);
                                   writeInPlace(path, flippedInTheMiddle(contentsOf(path)));
                                   setModified(path, before.st_mtim);
                               },
                               false},
                    ChangeCase{"modification_time_touched",
                               [](const QString& path, const QString&) {
                                   timespec modified = statOf(path).st_mtim;
                                   writeInPlace(path, flippedInTheMiddle(contentsOf(path)));
                                   modified.tv_nsec = (modified.tv_nsec + 1) % 1000000000;
                                   setModified(path, modified);
                               },
                               true},
                    // Same inode, size and time: only the card's index tells.
                    ChangeCase{"rewritten_with_another_card_of_the_same_size",
                               [](const QString& path, const QString& other) {
                                   const struct stat before = statOf(path);
                                   writeInPlace(path, flippedInTheMiddle(contentsOf(other)));
                                   setModified(path, before.st_mtim);
                               },
                               true},
                    // The same bytes, size and time in another file: only the inode tells.
                    ChangeCase{"replaced_by_a_new_file",
                               [](const QString& path, const QString&) {
                                   const struct stat before = statOf(path);
                                   const QString replacement = path + QStringLiteral(".new");
                                   QFile file(replacement);
                                   ASSERT_TRUE(file.open(QIODevice::WriteOnly));
                                   file.write(flippedInTheMiddle(contentsOf(path)));
                                   file.close();
                                   setModified(replacement, before.st_mtim);
                                   ASSERT_EQ(::rename(QFile::encodeName(replacement).constData(),
                                                      QFile::encodeName(path).constData()),
                                             0);
                               },
                               true}),
    [](const testing::TestParamInfo<ChangeCase>& info) { return std::string(info.param.label); });

struct RecordCase {
    const char* label;
    std::function<void(const QString& record)> spoil;
};

void PrintTo(const RecordCase& c, std::ostream* os) {
    *os << c.label;
}

class CheckedCardsRecord : public CheckedCards, public testing::WithParamInterface<RecordCase> {};

// A record lost or not understood is no reason to trust a card, nor to fail: every card is read
// as if there were none, and the record is written anew.
TEST_P(CheckedCardsRecord, ARecordLostOrSpoiltHasEveryCardRead) {
    config::setCardRereadNights(1000);
    ASSERT_NO_FATAL_FAILURE(makeCards(3));
    ASSERT_EQ(night().exitCode, 0);
    const QString record = config::checkedCardRecordPath();
    ASSERT_TRUE(QFileInfo(record).isFile());
    EXPECT_EQ(statOf(record).st_mode & 0777, 0600u) << "the record is its owner's alone";

    GetParam().spoil(record);

    const Night second = night();
    EXPECT_EQ(second.exitCode, 0) << second.err.toStdString();
    EXPECT_EQ(second.read, paths({0, 1, 2}));
    if (QFileInfo(record).isDir()) {
        return;  // nothing can be written in its place
    }
    const Night third = night();
    EXPECT_EQ(third.exitCode, 0) << third.err.toStdString();
    EXPECT_EQ(third.read, paths({0}));
}

INSTANTIATE_TEST_SUITE_P(
    Table, CheckedCardsRecord,
    testing::Values(
        RecordCase{"removed", [](const QString& record) { ASSERT_TRUE(QFile::remove(record)); }},
        RecordCase{"not_json",
                   [](const QString& record) {
                       QFile file(record);
                       ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
                       file.write("{\"night\": \"1\", \"cards\": [{\"path\": \x01\xff");
                   }},
        RecordCase{"cut_short",
                   [](const QString& record) {
                       const QByteArray bytes = contentsOf(record);
                       QFile file(record);
                       ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
                       file.write(bytes.left(bytes.size() / 2));
                   }},
        RecordCase{"another_index_recorded",
                   [](const QString& record) {
                       QByteArray bytes = contentsOf(record);
                       const qsizetype digest = bytes.indexOf("\"index_digest\": \"");
                       ASSERT_GE(digest, 0);
                       qsizetype at = digest + qsizetype(strlen("\"index_digest\": \""));
                       // Every card's digest, not only the first.
                       while (at >= 0 && at < bytes.size()) {
                           bytes[at] = bytes[at] == '0' ? '1' : '0';
                           const qsizetype next = bytes.indexOf("\"index_digest\": \"", at);
                           at = next < 0 ? -1 : next + qsizetype(strlen("\"index_digest\": \""));
                       }
                       QFile file(record);
                       ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
                       file.write(bytes);
                   }},
        RecordCase{"a_directory",
                   [](const QString& record) {
                       ASSERT_TRUE(QFile::remove(record));
                       ASSERT_TRUE(QDir().mkdir(record));
                   }}),
    [](const testing::TestParamInfo<RecordCase>& info) { return std::string(info.param.label); });

// Cards a retention removes are not read: the record vouches for them.
TEST_F(CheckedCards, CardsToBeRemovedAreNotRead) {
    config::setCardRereadNights(1000);
    ASSERT_NO_FATAL_FAILURE(makeCards(4));
    ASSERT_EQ(night().exitCode, 0);

    const Night next = night(2);

    EXPECT_EQ(next.exitCode, 0) << next.err.toStdString();
    EXPECT_EQ(next.read, paths({3})) << next.err.toStdString();
    for (int i = 0; i < 3; ++i) {
        EXPECT_FALSE(QFile::exists(world.card(kCards[i]))) << kCards[i].toStdString();
    }
    EXPECT_TRUE(QFile::exists(world.card(kCards[3])));
}

// `status` records the cards it read whole, and takes the newest card as good without reading it
// while the record vouches for it; once the card changed, it is read again.
TEST_F(CheckedCards, StatusTakesARecordedCardUnread) {
    ASSERT_NO_FATAL_FAILURE(makeCards(2));
    const QString newest = world.card(kCards[1]);
    const auto first = status();
    ASSERT_EQ(first.exitCode, 0) << first.err.toStdString();
    EXPECT_EQ(readCards(first.err), paths({1})) << first.err.toStdString();
    damageUnseen(newest);

    const auto recorded = status();
    EXPECT_EQ(recorded.exitCode, 0) << recorded.err.toStdString();
    EXPECT_EQ(readCards(recorded.err), QSet<QString>{}) << recorded.err.toStdString();
    EXPECT_TRUE(recorded.out.contains(QStringLiteral("Newest backup card: ") + newest))
        << recorded.out.toStdString();
    EXPECT_TRUE(recorded.out.contains(QStringLiteral(": passed its check\n")))
        << recorded.out.toStdString();

    timespec modified = statOf(newest).st_mtim;
    modified.tv_sec -= 60;
    setModified(newest, modified);
    const auto changed = status();
    EXPECT_EQ(readCards(changed.err), paths({0, 1})) << changed.err.toStdString();
    EXPECT_TRUE(
        changed.out.contains(QStringLiteral("Newest good backup card: ") + world.card(kCards[0])))
        << changed.out.toStdString();

    // The damaged card is read each time; the good one it found stays recorded.
    const auto again = status();
    EXPECT_EQ(readCards(again.err), paths({1})) << again.err.toStdString();
}

}  // namespace
