// What a failure of the engine was travels beside its words: code that acts on a failure asks
// its kind, which holds whatever language the words came in.
#include "common/Failure.h"
#include "localdb/format/BackupFormat.h"
#include "localdb/io/Deadline.h"
#include "localdb/messages/MessageTable.h"
#include "localdb/messages/ServerMessages.h"
#include "support/BackupStatements.h"
#include "support/FailureText.h"
#include "support/LanguageChoice.h"
#include "support/LocalDbInstance.h"

#include <gtest/gtest.h>
#include <QFile>
#include <atomic>
#include <chrono>
#include <functional>
#include <optional>
#include <thread>

namespace {

using localdb::messages::Id;
using localdb::messages::Statement;
using platform::Language;

// Two tests check that a failure's kind stays right while its words vary. The first makes failures
// by hand or through a Deadline, passes them through reportingTermination, and switches language
// between making and reporting. The second writes spoiled copies of a good card, runs real
// statements on them over a connection and looks at the kind that comes out. Both go through
// kLanguages, set the language with a LanguageChoice and collect the exception with caughtFailure.
constexpr Language kLanguages[] = {Language::English, Language::Chinese};

// Knows just the two entries of kLanguages; a third would need its own name here, or traces would
// call it Chinese.
const char* nameOf(Language language) {
    return language == Language::English ? "English" : "Chinese";
}

// A statement's failure gets the statement's second line; the client's own time-out and cancel
// pass unchanged. Each failure is made in either language and met by the decision in either:
// one made in the other language is one whose words came from elsewhere.
TEST(FailureKinds, TheStatementsSecondLineFollowsTheKindInEitherLanguage) {
    // passesUnchanged says which message to expect: the original alone, or the original with the
    // terminating line below it.
    const struct {
        const char* what;
        std::function<void()> fail;
        FailureKind kind;
        bool passesUnchanged;
    } cases[] = {
        {"a cancel by the client",
         [] {
             // The flag is set before the check and a time-out of 0 sets no limit, so the cancel
             // is the only thing that can stop it.
             const std::atomic<bool> cancelled{true};
             localdb::io::Deadline(0, &cancelled).check();
         },
         FailureKind::Canceled, true},
        {"a time-out",
         [] {
             // 1 ms of time and a sleep of 5 ms: the deadline has passed when check() is called.
             const localdb::io::Deadline deadline(std::chrono::milliseconds(1));
             std::this_thread::sleep_for(std::chrono::milliseconds(5));
             deadline.check();
         },
         FailureKind::TimedOut, true},
        {"a database in use",
         [] { throw Failure(localdb::messages::exclusiveAccess(), FailureKind::InUse); },
         FailureKind::InUse, false},
        {"damaged data",
         [] {
             throw Failure(localdb::messages::damagedPage(QStringLiteral("sales")),
                           FailureKind::DataDamaged);
         },
         FailureKind::DataDamaged, false},
    };
    for (const auto& c : cases) {
        for (const Language made : kLanguages) {
            for (const Language decided : kLanguages) {
                SCOPED_TRACE(std::string(c.what) + ", made in " + nameOf(made) + ", decided in " +
                             nameOf(decided));
                // Held in an optional so that the language can be changed halfway through a round.
                std::optional<LanguageChoice> choice(std::in_place, made);
                // The failure's words are fixed here, under the first language.
                const std::optional<Failure> original = caughtFailure(c.fail);
                ASSERT_TRUE(original);
                EXPECT_EQ(original->kind(), c.kind);
                // emplace destroys the old choice before it makes the new one, so the two never
                // overlap.
                choice.emplace(decided);
                // Throws the stored failure again, words and kind as they were. The lambda names
                // its return type because a body that only throws would be deduced as void.
                const std::optional<Failure> reported = caughtFailure([&] {
                    localdb::messages::reportingTermination(
                        Statement::Restore, [&]() -> QStringList { throw *original; });
                });
                ASSERT_TRUE(reported);
                // Built while the second language is in force. For a failure made in Chinese and
                // decided in English, the first line is Chinese and the terminating line English.
                const QString expected = c.passesUnchanged
                                             ? original->message()
                                             : original->message() + u'\n' +
                                                   localdb::messages::text(Id::RestoreTerminating);
                EXPECT_EQ(reported->message().toStdString(), expected.toStdString());
                // Adding a line makes a new message, but the kind must come through it.
                EXPECT_EQ(reported->kind(), c.kind);
            }
        }
    }
}

// A file that cannot be opened gives empty bytes, which the fixture's check on the good card turns
// into a failure.
QByteArray fileBytes(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Where the first set's database bytes begin.
constexpr qsizetype firstData =
    localdb::format::kMediaHeaderSize + localdb::format::kSetHeaderFixedSize + 5 + 4;

// Works on its own copy, so the good card's bytes stay intact. The XOR turns over one bit, so the
// byte always changes (0x00 becomes 0x10, 0x1F becomes 0x0F) and the length does not: the card is
// damaged, not cut. The position must lie inside the array.
QByteArray flipped(QByteArray bytes, qsizetype at) {
    bytes[at] = char(bytes[at] ^ 0x10);
    return bytes;
}

// Databases "sales" and "other" and a card of two sets of "sales"; each case makes a statement
// fail its own way, on a card made from the good one.
class EngineFailureKinds : public testing::Test {
protected:
    void SetUp() override {
        instance.makeDatabase(kSales, 200);
        instance.makeDatabase(QStringLiteral("other"), 1);
        ASSERT_EQ(instance.run(kSales, backupSql(kSales, goodCard)), std::string());
        // The same backup again adds the second set, which the cases that spoil only the card's
        // end rely on.
        ASSERT_EQ(instance.run(kSales, backupSql(kSales, goodCard)), std::string());
        // Read after both backups, so the bytes hold both sets.
        good = fileBytes(goodCard);
        ASSERT_FALSE(good.isEmpty());
    }

    const QString kSales = QStringLiteral("sales");
    LocalDbInstance instance;
    const QString goodCard = instance.card(QStringLiteral("good"));
    QByteArray good;
};

TEST_F(EngineFailureKinds, EachStatementFailureCarriesItsKindInBothLanguages) {
    const QString master = QStringLiteral("master");
    // Rewritten in each round from the good bytes; the good card itself is never altered.
    const QString card = instance.card(QStringLiteral("made"));
    const auto restore = [&] { return restoreSql(kSales, card); };
    const auto verify = [&] {
        return QStringLiteral("RESTORE VERIFYONLY FROM DISK = %1").arg(dbcheck::literal(card));
    };
    // The place of the damage decides the kind. Both sets hold the same database, so each takes
    // about half the card: of 400,000 bytes, a cut to a quarter leaves 100,000 and ends inside the
    // first set, giving CardCutShort. Dropping the last 50 bytes leaves the first set whole and
    // cuts the second, giving CardDamaged. A changed byte in a set's data, with nothing missing,
    // gives DataDamaged.
    const struct {
        const char* what;
        std::function<QByteArray(const QByteArray&)> cardBytes;
        std::function<QString()> sql;
        bool holdSales;  // a connection to "sales" stays open during the statement
        FailureKind kind;
    } cases[] = {
        {"a restore of damaged data",
         [](const QByteArray& b) { return flipped(b, firstData + 5000); }, restore, false,
         FailureKind::DataDamaged},
        {"a verify of damaged data in the second set",
         [](const QByteArray& b) { return flipped(b, b.size() - 100); }, verify, false,
         FailureKind::DataDamaged},
        {"a restore of a card cut in its first set",
         [](const QByteArray& b) { return b.left(b.size() / 4); }, restore, false,
         FailureKind::CardCutShort},
        {"a verify of a card cut in its first set",
         [](const QByteArray& b) { return b.left(b.size() / 4); }, verify, false,
         FailureKind::CardCutShort},
        {"a restore of a text file",
         [](const QByteArray&) { return QByteArray("not a card\n").repeated(50); }, restore, false,
         FailureKind::NotACard},
        {"a verify of a card whose second set is cut",
         [](const QByteArray& b) { return b.left(b.size() - 50); }, verify, false,
         FailureKind::CardDamaged},
        {"a restore over a database in use", [](const QByteArray& b) { return b; }, restore, true,
         FailureKind::InUse},
        {"a restore of a card of another database", [](const QByteArray& b) { return b; },
         [&] { return restoreSql(QStringLiteral("other"), card); }, false, FailureKind::Other},
        {"a verify of a missing card", [](const QByteArray&) { return QByteArray(); },
         [&] {
             // Names a path that is never written. The round still creates the usual card, empty,
             // but this statement does not refer to it.
             return QStringLiteral("RESTORE VERIFYONLY FROM DISK = %1")
                 .arg(dbcheck::literal(instance.card(QStringLiteral("missing"))));
         },
         false, FailureKind::Other},
    };
    for (const auto& c : cases) {
        for (const Language language : kLanguages) {
            SCOPED_TRACE(std::string(c.what) + " in " + nameOf(language));
            // Chosen before the connection is opened and the statement run, so that the failure is
            // worded in this language.
            const LanguageChoice choice(language);
            QFile file(card);
            // Starts from an empty file, or a short card would keep the tail of a longer one from
            // the round before.
            ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
            const QByteArray bytes = c.cardBytes(good);
            ASSERT_EQ(file.write(bytes), bytes.size());
            // QFile buffers its writes; closing hands them over before the statement opens the
            // card.
            file.close();
            // Stays open until the round ends, and so throughout the statement; null in the cases
            // that need sales free.
            const auto user = c.holdSales ? instance.connect(kSales) : nullptr;
            // On master, so that this connection is not itself a use of sales and only the one
            // above can cause InUse.
            const auto connection = instance.connect(master);
            const std::optional<Failure> failure =
                caughtFailure([&] { connection->execute(c.sql(), {}, 30); });
            // A statement that succeeds leaves no failure to look at, and the test stops here.
            ASSERT_TRUE(failure);
            // Only the kind is compared; the words are printed to help when it is wrong.
            EXPECT_EQ(failure->kind(), c.kind) << failure->message().toStdString();
        }
    }
}

}  // namespace
