// The hint over each card in the list: its database, when it was made, its size, its sets and
// whether it is sound, found by a check of the card that never holds the list or the window up.
#include "MC_Backup_Disk/CardHint.h"
#include "common/Failure.h"
#include "core/ServerStatements.h"
#include "core/Texts.h"
#include "localdb/EngineConnection.h"
#include "localdb/io/ProgressHook.h"
#include "platform/UserLanguage.h"
#include "support/ListCaptions.h"
#include "support/OperationWindowFixture.h"
#include "support/PeerWindowFixture.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHelpEvent>
#include <QLocale>
#include <QSemaphore>
#include <QTest>
#include <QThread>
#include <QToolTip>
#include <atomic>
#include <functional>

namespace {

const QString kChecking = QStringLiteral("状态：正在检查…");
// What the hint checks of a sound card: its sets and their checksums, not the database inside.
const QString kSound = QStringLiteral("状态：完整，校验和正确（数据库内部没有检查）");

// Lets the event loop run until `holds` does, or for at most half a minute; whether it holds.
bool eventually(const std::function<bool()>& holds) {
    for (int turn = 0; turn < 1500 && !holds(); ++turn) {
        QTest::qWait(20);
    }
    return holds();
}

TEST(CardHintSize, ReadsInTheLargestUnitWithTheExactCount) {
    const struct {
        qint64 bytes;
        const char* text;
    } cases[] = {
        {0, "0 字节"},
        {1023, "1,023 字节"},
        {1024, "1.0 KB（1,024 字节）"},
        {16384, "16.0 KB（16,384 字节）"},
        {1572864, "1.5 MB（1,572,864 字节）"},
        {1048575, "1024.0 KB（1,048,575 字节）"},
        {3221225472, "3.0 GB（3,221,225,472 字节）"},
        {5497558138880, "5.0 TB（5,497,558,138,880 字节）"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(texts::readableSize(c.bytes), QString::fromUtf8(c.text)) << c.bytes;
    }
}

// The cards of the target database, oldest first as the list shows them.
const QString kNotACard = QStringLiteral("2024-04-01 0900.");
const QString kGood = QStringLiteral("2024-04-02 0900.");
const QString kTwoSets = QStringLiteral("2024-04-03 0900.");
const QString kDamaged = QStringLiteral("2024-04-04 0900.");

class WindowCardHints : public OperationWindowFixture {
protected:
    QString mode() const override { return QStringLiteral("hf"); }

    void prepareWorkDirectory() override {
        made_ = QDateTime::fromSecsSinceEpoch(QDateTime::currentSecsSinceEpoch());
        backUpInto(kGood);
        backUpInto(kTwoSets);
        backUpInto(kTwoSets);
        QFile good(card(kGood));
        ASSERT_TRUE(good.open(QIODevice::ReadOnly));
        QByteArray damaged = good.readAll();
        // In the last page of the database's bytes, just before the set's trailer.
        damaged[damaged.size() - 100] = char(damaged[damaged.size() - 100] ^ 0x10);
        writeCard(kDamaged, damaged);
        writeCard(kNotACard, "a note, not a card\n");
        QDir(environment().workDirectory()).mkdir(QStringLiteral("elsewhere"));
    }

    void TearDown() override {
        // A check held in the hook must end before the window goes, and the window's checks
        // before the hook goes.
        holding_ = false;
        gate_.release(1000);
        OperationWindowFixture::TearDown();
        localdb::io::progress::setHook({});
    }

    QString card(const QString& stamp) { return workFile(stamp + database()); }

    void backUpInto(const QString& stamp) {
        localdb::EngineConnection(instanceDirectory(), database())
            .execute(statements::backupStatement(database(), card(stamp)), {}, 30);
    }

    void writeCard(const QString& stamp, const QByteArray& bytes) {
        QFile file(card(stamp));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        ASSERT_EQ(file.write(bytes), bytes.size());
    }

    int rowOf(const QString& stamp) const {
        return int(captions(window()->ListView1).indexOf(stamp + database()));
    }

    QString hintOf(int row) const {
        return window()->ListView1->model()->index(row, 0).data(Qt::ToolTipRole).toString();
    }

    // The hint once the card's check has ended.
    QString checkedHintOf(int row) const {
        eventually([&] { return !hintOf(row).contains(kChecking); });
        return hintOf(row);
    }

    QString sizeLine(const QString& stamp) {
        const qint64 size = QFileInfo(card(stamp)).size();
        return QStringLiteral("大小：") + texts::readableSize(size);
    }

    // Holds every card check at its first chunk until `gate_` lets it go.
    void holdChecks() {
        holding_ = true;
        localdb::io::progress::setHook([this](localdb::io::progress::Point point, long long) {
            if (point == localdb::io::progress::Point::StepChecked &&
                QThread::currentThread() != qApp->thread()) {
                ++checkedChunks_;
                if (holding_) {
                    held_.release();
                    gate_.acquire();
                }
            }
        });
    }

    QDateTime made_;
    std::atomic<bool> holding_{false};
    std::atomic<int> checkedChunks_{0};
    QSemaphore held_;
    QSemaphore gate_;
};

TEST_F(WindowCardHints, EachCardTellsWhatItHoldsAndWhetherItIsSound) {
    const QDateTime done = QDateTime::currentDateTime();
    ASSERT_EQ(window()->ListView1->count(), 4);
    const struct {
        const QString& stamp;
        bool knowsDatabase;
        const char* sets;  // nullptr: no line of sets
        const char* status;
    } cases[] = {
        {kGood, true, "备份集：1 个", "状态：完整，校验和正确（数据库内部没有检查）"},
        {kTwoSets, true, "备份集：2 个", "状态：完整，校验和正确（数据库内部没有检查）"},
        {kDamaged, true, "完整的备份集：0 个", "状态：已损坏：数据与校验值不符"},
        {kNotACard, false, nullptr, "状态：不是备份卡（文件格式不对），不能用来恢复"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.stamp.toStdString());
        const int row = rowOf(c.stamp);
        ASSERT_GE(row, 0);
        const QStringList lines = checkedHintOf(row).split(u'\n');
        QStringList expected;
        if (c.knowsDatabase) {
            ASSERT_GE(lines.size(), 2);
            expected << QStringLiteral("数据库：") + database() << lines[1];
            ASSERT_TRUE(lines[1].startsWith(QStringLiteral("备份时间：")));
            const QDateTime made = QDateTime::fromString(lines[1].mid(5), u"yyyy-MM-dd HH:mm:ss");
            EXPECT_GE(made, made_);
            EXPECT_LE(made, done);
        }
        expected << sizeLine(c.stamp);
        if (c.sets != nullptr) {
            expected << QString::fromUtf8(c.sets);
        }
        expected << QString::fromUtf8(c.status);
        EXPECT_EQ(lines, expected);
    }
    // Looking does not choose: a restore still has no card.
    EXPECT_EQ(window()->ListView1->selectedRow(), -1);
    EXPECT_TRUE(window()->selectedCard().isEmpty());
}

// The hint a person sees follows the check: "checking" at first, what it found once it ends.
TEST_F(WindowCardHints, TheHintShowingChangesWhenTheCheckEnds) {
    toolkit::ListView* list = window()->ListView1;
    const int row = rowOf(kTwoSets);
    list->scrollTo(list->model()->index(row, 0));
    const QPoint at = list->itemRect(row).center();
    QToolTip::hideText();
    QHelpEvent event(QEvent::ToolTip, at, list->viewport()->mapToGlobal(at));
    QApplication::sendEvent(list->viewport(), &event);
    ASSERT_TRUE(QToolTip::isVisible());
    EXPECT_TRUE(QToolTip::text().endsWith(kChecking)) << QToolTip::text().toStdString();
    EXPECT_TRUE(eventually([] { return QToolTip::text().endsWith(kSound); }))
        << QToolTip::text().toStdString();
    EXPECT_TRUE(QToolTip::text().contains(QStringLiteral("备份集：2 个")));
    QToolTip::hideText();
}

// A file that changes is checked again: what was found before is for the file as it was.
TEST_F(WindowCardHints, ACardDamagedAfterItsCheckIsCheckedAgain) {
    const int row = rowOf(kGood);
    ASSERT_TRUE(checkedHintOf(row).endsWith(kSound));
    QFile good(card(kGood));
    ASSERT_TRUE(good.open(QIODevice::ReadWrite));
    // The set's trailer no longer follows its data: the file ends inside the set.
    ASSERT_TRUE(good.resize(good.size() - 10));
    good.close();
    EXPECT_TRUE(hintOf(row).endsWith(kChecking));
    EXPECT_TRUE(
        checkedHintOf(row).endsWith(QStringLiteral("状态：不完整：备份没有写完或文件被截断了")));
}

// A fault of a card is told in the same words by its hint and by the engine's verify and restore
// (under a Chinese locale, the hint's own language).
TEST_F(WindowCardHints, AFaultIsToldInTheSameWordsByTheHintVerifyAndRestore) {
    QFile good(card(kGood));
    ASSERT_TRUE(good.open(QIODevice::ReadWrite));
    ASSERT_TRUE(good.resize(good.size() - 10));
    good.close();
    const platform::Language chinese = platform::Language::Chinese;
    platform::setUserLanguageForTesting(&chinese);
    // What the engine says of a statement on the card.
    const auto failureOf = [&](const QString& sql, const QString& database) {
        try {
            localdb::EngineConnection(instanceDirectory(), database).execute(sql, {}, 30);
        } catch (const Failure& failure) {
            return failure.message();
        }
        return QStringLiteral("(no failure)");
    };
    const struct {
        const QString& stamp;
        const char* words;
        bool restoreToo;  // the restore's cut-short card is told by the restore's own check
    } cases[] = {
        {kNotACard, "不是备份卡（文件格式不对）", true},
        {kDamaged, "数据与校验值不符", true},
        {kGood, "不完整：备份没有写完或文件被截断了", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.stamp.toStdString());
        const QString words = QString::fromUtf8(c.words);
        EXPECT_TRUE(checkedHintOf(rowOf(c.stamp)).contains(words))
            << hintOf(rowOf(c.stamp)).toStdString();
        const QString verify = failureOf(statements::verifyStatement(card(c.stamp)), database());
        EXPECT_TRUE(verify.contains(words)) << verify.toStdString();
        if (c.restoreToo) {
            const QString restore = failureOf(
                statements::restoreStatement(database(), card(c.stamp)), QStringLiteral("master"));
            EXPECT_TRUE(restore.contains(words)) << restore.toStdString();
        }
    }
    platform::setUserLanguageForTesting(nullptr);
}

// A card gone since the list was filled: the hint says why it cannot be checked, in the
// engine's words.
TEST_F(WindowCardHints, ACardGoneSinceTheListingSaysWhy) {
    ASSERT_TRUE(QFile::remove(card(kGood)));
    EXPECT_EQ(checkedHintOf(rowOf(kGood)),
              QStringLiteral("状态：无法检查：Cannot open backup device '%1'. Operating system "
                             "error 2(The system cannot find the file specified.).")
                  .arg(card(kGood)));
}

// While a card is being checked, the list fills and the window answers; a check of a list no
// longer shown is stopped, and what it found is not taken.
TEST_F(WindowCardHints, TheWindowAnswersWhileACardIsChecked) {
    holdChecks();
    toolkit::ListView* list = window()->ListView1;
    const QString work = window()->DirectoryListBox1->directory();
    EXPECT_TRUE(hintOf(rowOf(kGood)).endsWith(kChecking));
    ASSERT_TRUE(held_.tryAcquire(1, 30000)) << "the check never reached its first chunk";

    window()->DirectoryListBox1->setDirectory(QDir(work).filePath(QStringLiteral("elsewhere")));
    EXPECT_EQ(list->count(), 0);
    window()->DirectoryListBox1->setDirectory(work);
    EXPECT_EQ(list->count(), 4);
    chooseCard(window(), rowOf(kTwoSets));
    EXPECT_EQ(window()->selectedCard(), kTwoSets + database());
    // Still held: the card's hint is still to come.
    EXPECT_TRUE(hintOf(rowOf(kGood)).endsWith(kChecking));
    EXPECT_EQ(checkedChunks_.load(), 1);

    holding_ = false;
    gate_.release();
    EXPECT_TRUE(checkedHintOf(rowOf(kGood)).endsWith(kSound));
    // The held check was stopped with the list it belonged to; the card was checked anew.
    EXPECT_EQ(checkedChunks_.load(), 2);
    EXPECT_EQ(window()->selectedCard(), kTwoSets + database());
}

// On the SQL Server route the cards are the server's, in its format, possibly on another
// machine: the engine's reader has no verdict on them, and the hint tells what the file shows.
class WindowCardHintsOnSqlServer : public PeerWindowFixture {
protected:
    QString peerScenario() override { return QStringLiteral("backup-ok"); }
    void prepareWorkDirectory() override {
        QFile card(workFile(cardName()));
        ASSERT_TRUE(card.open(QIODevice::WriteOnly));
        // The start of a card in a format other than the embedded engine's.
        ASSERT_EQ(card.write(QByteArray("TAPE", 4) + QByteArray(4092, '\x01')), 4096);
        card.close();
        ASSERT_TRUE(card.open(QIODevice::ReadWrite));
        ASSERT_TRUE(card.setFileTime(kModified, QFileDevice::FileModificationTime));
    }
    static QString cardName() { return QStringLiteral("2024-05-01 1432.") + peerDatabase(); }
    static inline const QDateTime kModified = QDateTime(QDate(2024, 5, 1), QTime(14, 32, 5));
};

TEST_F(WindowCardHintsOnSqlServer, TellsTheFileWithoutAVerdict) {
    ASSERT_EQ(captions(window()->ListView1), QStringList{cardName()});
    const QString hint = window()->ListView1->model()->index(0, 0).data(Qt::ToolTipRole).toString();
    EXPECT_EQ(hint, (QStringList{QStringLiteral("文件：") + cardName(),
                                 QStringLiteral("大小：") + texts::readableSize(4096),
                                 QStringLiteral("修改时间：2024-05-01 14:32:05"),
                                 QStringLiteral("状态：由数据库服务器读取，恢复时由服务器检查")})
                        .join(u'\n'));
}

// Many cards: the newest, last in the list, is in view, and nothing is chosen.
class WindowNewestCard : public OperationWindowFixture {
protected:
    void prepareWorkDirectory() override {
        QDir work(environment().workDirectory());
        for (int day = 1; day <= kCards; ++day) {
            QFile file(work.filePath(
                QStringLiteral("2024-03-%1 0800.").arg(day, 2, 10, QLatin1Char('0')) + database()));
            ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        }
        work.mkdir(QStringLiteral("elsewhere"));
    }

    bool inView(int row) const {
        const toolkit::ListView* list = window()->ListView1;
        const QRect place = list->itemRect(row);
        return place.isValid() && list->viewport()->rect().contains(place);
    }

    static constexpr int kCards = 18;
};

TEST_F(WindowNewestCard, IsInViewAfterEachListingAndNotChosen) {
    toolkit::ListView* list = window()->ListView1;
    ASSERT_EQ(list->count(), kCards);
    for (int listing = 0; listing < 2; ++listing) {
        SCOPED_TRACE(listing);
        EXPECT_TRUE(eventually([&] { return inView(kCards - 1); }));
        EXPECT_FALSE(inView(0));
        EXPECT_EQ(list->selectedRow(), -1);
        EXPECT_TRUE(window()->selectedCard().isEmpty());

        // Away and back: the list is filled again, from the top.
        const QString work = window()->DirectoryListBox1->directory();
        window()->DirectoryListBox1->setDirectory(QDir(work).filePath(QStringLiteral("elsewhere")));
        window()->DirectoryListBox1->setDirectory(work);
        ASSERT_EQ(list->count(), kCards);
    }
}

}  // namespace
