// A look at a card without restoring it: its sets, found and checked as the verify finds and
// checks them, and what is wrong with a card that is not sound.
#include "localdb/format/BackupFormat.h"
#include "localdb/operations/CardInspection.h"
#include "support/BackupStatements.h"
#include "support/LocalDbInstance.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <QDateTime>
#include <QFile>
#include <functional>

namespace {

using localdb::operations::CardInspection;
using Verdict = CardInspection::Verdict;
using dbcheck::fileBytes;

const QString kSales = QStringLiteral("sales");

// Truncating matters because the table test writes each damaged card to one path: without it, a
// shorter card would keep the tail of a longer one before it. A failed ASSERT here returns from
// this helper only, so the caller carries on.
void writeFile(const QString& path, const QByteArray& bytes) {
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    ASSERT_EQ(f.write(bytes), bytes.size());
}

// Works on a copy, so the caller's bytes stay whole for the next case. XOR with a nonzero mask
// always changes the byte; `at` must lie inside the array.
QByteArray flip(QByteArray bytes, qsizetype at) {
    bytes[at] = char(bytes[at] ^ 0x10);
    return bytes;
}

// A card of two sets of "sales", made by the engine.
class CardInspectionTest : public testing::Test {
protected:
    // Both backups go to the same path, and the second adds its set to the first. The two clock
    // readings bracket the first backup alone, and `bytes` is read once both sets are there.
    void SetUp() override {
        instance.makeDatabase(kSales, 300);
        before = QDateTime::currentMSecsSinceEpoch();
        ASSERT_EQ(instance.run(kSales, backupSql(kSales, twoSets)), std::string());
        after = QDateTime::currentMSecsSinceEpoch();
        ASSERT_EQ(instance.run(kSales, backupSql(kSales, twoSets)), std::string());
        bytes = fileBytes(twoSets);
    }

    LocalDbInstance instance;
    // Declared after `instance`, which must be constructed before it can give the path.
    const QString twoSets = instance.card(QStringLiteral("two sets"));
    qint64 before = 0;
    qint64 after = 0;
    QByteArray bytes;
};

TEST_F(CardInspectionTest, ASoundCardGivesItsDatabaseTimeAndSets) {
    const CardInspection found = localdb::operations::inspectCard(twoSets);
    EXPECT_EQ(found.verdict, Verdict::Intact);
    EXPECT_TRUE(found.firstSetKnown);
    EXPECT_EQ(found.database, kSales);
    // The start time is the first set's: the second backup began after `after` was taken, so its
    // time could pass only within the same millisecond.
    EXPECT_GE(found.startedMs, before);
    EXPECT_LE(found.startedMs, after);
    EXPECT_EQ(found.wholeSets, 2);
}

TEST_F(CardInspectionTest, EachFaultIsToldApart) {
    // Where the blocks lie: the second set begins half way through the file.
    const qsizetype secondSet = localdb::format::kMediaHeaderSize + (bytes.size() - 32) / 2;
    // The offsets below count from here: 10 bytes back is still in the first set's header, 5000
    // bytes on is in its data.
    const qsizetype firstData =
        localdb::format::kMediaHeaderSize + localdb::format::kSetHeaderFixedSize + 5 + 4;
    // `wholeSets` counts the sets that passed before the fault, so damage in the second set leaves
    // 1. Damaged data in the first set leaves 0, yet its database is still known, since its header
    // was sound.
    const struct {
        const char* what;
        QByteArray card;
        Verdict verdict;
        bool firstSetKnown;
        int wholeSets;
    } cases[] = {
        {"a byte flipped in the first set's data", flip(bytes, firstData + 5000),
         Verdict::DataDamaged, true, 0},
        {"a byte flipped in the second set's data", flip(bytes, bytes.size() - 100),
         Verdict::DataDamaged, true, 1},
        {"a byte flipped in the first set's header", flip(bytes, firstData - 10),
         Verdict::Malformed, false, 0},
        {"a byte flipped in the second set's trailer", flip(bytes, bytes.size() - 20),
         Verdict::Malformed, true, 1},
        {"cut in the second set", bytes.left(secondSet + 100), Verdict::CutShort, true, 1},
        {"cut after the media header", bytes.left(localdb::format::kMediaHeaderSize),
         Verdict::CutShort, false, 0},
        {"a byte flipped in the media header", flip(bytes, 3), Verdict::NotACard, false, 0},
        {"a text file", QByteArray("not a card\n").repeated(50), Verdict::NotACard, false, 0},
        {"an empty file", QByteArray(), Verdict::NotACard, false, 0},
    };
    const QString card = instance.card(QStringLiteral("damaged"));
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        writeFile(card, c.card);
        const CardInspection found = localdb::operations::inspectCard(card);
        EXPECT_EQ(found.verdict, c.verdict);
        EXPECT_EQ(found.firstSetKnown, c.firstSetKnown);
        // With no sound first header the name must stay empty.
        EXPECT_EQ(found.database, c.firstSetKnown ? kSales : QString());
        EXPECT_EQ(found.wholeSets, c.wholeSets);
    }
}

// A FIFO with no writer would block a plain open for reading forever, so an inspection that opened
// it that way would hang here.
TEST_F(CardInspectionTest, WhatIsNoFileOfACardIsSaidSo) {
    const QString fifo = instance.card(QStringLiteral("fifo"));
    ASSERT_EQ(::mkfifo(fifo.toUtf8().constData(), 0600), 0);
    EXPECT_EQ(localdb::operations::inspectCard(fifo).verdict, Verdict::NotACard);
    EXPECT_EQ(localdb::operations::inspectCard(instance.cards()).verdict, Verdict::NotACard);

    // Nothing creates this path, so the verdict is about opening it, not about its content.
    const QString missing = instance.card(QStringLiteral("missing"));
    const CardInspection found = localdb::operations::inspectCard(missing);
    EXPECT_EQ(found.verdict, Verdict::Unreadable);
    EXPECT_EQ(found.message,
              QStringLiteral("Cannot open backup device '%1'. Operating system error 2(The system "
                             "cannot find the file specified.).")
                  .arg(missing));
}

// The flag is set before the call, so the result does not depend on timing. The card is sound, and
// without the stop it would be Intact.
TEST_F(CardInspectionTest, AStopEndsTheLookWithNothingFound) {
    const std::atomic<bool> stop{true};
    EXPECT_EQ(localdb::operations::inspectCard(twoSets, &stop).verdict, Verdict::Stopped);
}

}  // namespace
