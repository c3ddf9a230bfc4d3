// Two backups meet at one new backup file, or the file is replaced while a backup writes it: a
// backup reported done has its set in the file its path names, and a failed backup removes
// nothing but a file of its own.
#include "support/BackupStatements.h"
#include "support/ChildProcess.h"
#include "support/LocalDbInstance.h"

#include <gtest/gtest.h>
#include <sqlite3.h>
#include <QFile>
#include <QFileInfo>
#include <QThread>
#include <cstdio>
#include <string>

namespace {

using dbcheck::contentDigest;
using dbcheck::fileBytes;
using localdb::io::progress::Point;

const QString kSales = QStringLiteral("sales");
const QString kMaster = QStringLiteral("master");
const std::string kTimeout = "Query timeout expired";

// Holds the database in a write transaction that keeps every reader out (rollback-journal
// mode), so that a backup started meanwhile runs out of time.
class ExclusiveWriter {
public:
    explicit ExclusiveWriter(const QString& file) {
        sqlite3_open(file.toUtf8().constData(), &db_);
        held_ = sqlite3_exec(db_, "BEGIN EXCLUSIVE; DELETE FROM t WHERE id = 1", nullptr, nullptr,
                             nullptr) == SQLITE_OK;
    }
    ~ExclusiveWriter() {
        sqlite3_exec(db_, "ROLLBACK", nullptr, nullptr, nullptr);
        sqlite3_close(db_);
    }
    bool held() const { return held_; }

private:
    sqlite3* db_ = nullptr;
    bool held_ = false;
};

class CardRace : public testing::Test {
protected:
    void SetUp() override { instance.makeDatabase(kSales, 300); }

    // Restores `card` as a new database and tells whether it holds what sales holds now.
    void expectCardHoldsSales(const QString& card) const {
        const QString copy = QStringLiteral("copy");
        ASSERT_EQ(instance.run(kMaster, restoreSql(copy, card)), std::string());
        EXPECT_EQ(contentDigest(instance.databaseFile(copy)),
                  contentDigest(instance.databaseFile(kSales)));
    }

    LocalDbInstance instance;
    const QString card = instance.card(QStringLiteral("2024-05-01 1432.sales"));
};

// A and B back up to one new card at once; A fails. Each writes a file of its own until its
// card is whole, so A removes nothing of B's, and B's card takes the name.
TEST_F(CardRace, BackupBesideAFailedOneStillLeavesACard) {
    StoppedChild a(Point::DeviceOpened, 0,
                   [&] { return instance.run(kSales, backupSql(kSales, card), 1); });
    ASSERT_TRUE(a.stopped());
    EXPECT_FALSE(QFileInfo::exists(card)) << "a card not yet written has its name";
    StoppedChild b(Point::DeviceOpened, 0,
                   [&] { return instance.run(kSales, backupSql(kSales, card)); });
    ASSERT_TRUE(b.stopped());
    {
        const ExclusiveWriter writer(instance.databaseFile(kSales));
        ASSERT_TRUE(writer.held());
        EXPECT_EQ(a.resume(), kTimeout);
    }
    EXPECT_EQ(b.resume(), std::string());
    ASSERT_TRUE(QFileInfo::exists(card)) << "the backup reported done left no card";
    expectCardHoldsSales(card);
}

// While A writes the card it created, another card is put in its place; A then runs out of
// time and must leave that other card alone.
TEST_F(CardRace, FailedBackupLeavesTheFileThatTookItsCardsPlace) {
    const QString other = instance.card(QStringLiteral("other"));
    ASSERT_EQ(instance.run(kSales, backupSql(kSales, other)), std::string());
    const QByteArray otherBytes = fileBytes(other);

    StoppedChild a(Point::StepWritten, 1,
                   [&] { return instance.run(kSales, backupSql(kSales, card), 1); });
    ASSERT_TRUE(a.stopped());
    ASSERT_EQ(::rename(other.toUtf8().constData(), card.toUtf8().constData()), 0);
    QThread::msleep(1100);  // past A's time-out
    EXPECT_EQ(a.resume(), kTimeout);
    EXPECT_EQ(fileBytes(card), otherBytes);
    expectCardHoldsSales(card);
}

}  // namespace
