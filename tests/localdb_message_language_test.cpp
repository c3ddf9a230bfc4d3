// The engine speaks the user's language: every message in Simplified Chinese for a Chinese
// locale, in English otherwise, with the same values filled in.
#include "dataaccess/StatementRun.h"
#include "localdb/io/OsError.h"
#include "localdb/messages/MessageTable.h"
#include "localdb/messages/ServerMessages.h"
#include "platform/UserLanguage.h"
#include "support/BackupStatements.h"
#include "support/ChildProcess.h"
#include "support/LocalDbInstance.h"
#include "support/ScopedEnv.h"

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <QFile>
#include <QRegularExpression>
#include <QSet>
#include <csignal>
#include <cstring>
#include <functional>

namespace {

using platform::Language;

// Checks the engine's texts in English and Chinese, from the single entry up to whole statements.
// The first tests compare the message table, the cancel text and the operating system errors with
// fixed strings. The fixture then builds real databases and a card, and makes statements fail or
// succeed under each language. LanguageChoice forces the language for the whole process while it
// lives; the last test goes without it and lets the locale variables decide.
const QString kSales = QStringLiteral("sales");
const QString kMaster = QStringLiteral("master");

// The language a test chose, for the life of the object.
class LanguageChoice {
public:
    // Hands over the address of its own member, so the value stays valid while the choice is in
    // force.
    explicit LanguageChoice(Language language) : language_(language) {
        platform::setUserLanguageForTesting(&language_);
    }
    // Clears the choice instead of bringing back an earlier one, so two of these should not be
    // nested: the end of the inner one would also end the outer one's effect.
    ~LanguageChoice() { platform::setUserLanguageForTesting(nullptr); }

private:
    Language language_;
};

// A set, so order and repetition do not count: a translation may name %2 before %1, or use one of
// them twice. A percent sign without digits after it is not a place holder.
QSet<QString> placeHolders(const QString& text) {
    QSet<QString> found;
    const QRegularExpression placeHolder(QStringLiteral("%[0-9]+"));
    for (const auto& match : placeHolder.globalMatch(text)) {
        found.insert(match.captured());
    }
    return found;
}

// One Han character is enough, so a text that keeps statement names in Latin letters, such as
// "RESTORE DATABASE 异常终止。", passes as Chinese.
bool hasHan(const QString& text) {
    for (const QChar c : text) {
        if (c.script() == QChar::Script_Han) {
            return true;
        }
    }
    return false;
}

TEST(MessageTable, EveryMessageHasBothLanguagesWithTheSamePlaceHolders) {
    QSet<int> ids;
    for (const localdb::messages::Entry& entry : localdb::messages::table()) {
        const QString english = QString::fromLatin1(entry.english);
        const QString chinese = QString::fromUtf8(entry.chinese);
        SCOPED_TRACE(english.toStdString());
        // Collected only for the count after the loop: an id used by two entries goes in once and
        // leaves the set smaller than the table.
        ids.insert(int(entry.id));
        EXPECT_FALSE(hasHan(english));
        EXPECT_TRUE(hasHan(chinese));
        // A place holder found in one language only would lose its value, or stay unfilled, in the
        // other.
        EXPECT_EQ(placeHolders(english), placeHolders(chinese));
        {
            // The block ends this choice before the Chinese one below is made.
            const LanguageChoice choice(Language::English);
            EXPECT_EQ(localdb::messages::text(entry.id), english);
        }
        const LanguageChoice choice(Language::Chinese);
        EXPECT_EQ(localdb::messages::text(entry.id), chinese);
    }
    EXPECT_EQ(ids.size(), qsizetype(localdb::messages::table().size()));
}

// A cancel is told alike by the engine and by the data access of either route, in the user's
// language.
TEST(MessageTable, ACancelIsToldInTheUsersLanguage) {
    const struct {
        Language language;
        const char* text;
    } cases[] = {{Language::English, "Operation canceled"}, {Language::Chinese, "操作已取消"}};
    // Both functions are compared with the literal rather than with each other, so a wrong text
    // that they share fails too.
    for (const auto& c : cases) {
        const LanguageChoice choice(c.language);
        EXPECT_EQ(localdb::messages::operationCanceled(), QString::fromUtf8(c.text));
        EXPECT_EQ(dataaccess::operationCanceledText(), QString::fromUtf8(c.text));
    }
}

// The operating system's errors inside the messages: the server's number in both languages.
TEST(OsErrorLanguage, CommonErrorsReadInChineseAndOthersKeepTheLibraryText) {
    struct Case {
        int error;
        const char* english;  // nullptr: the C library's text under the error's own number
        const char* chinese;  // nullptr: the same as in English
    };
    // Several system errors may share one server number: ENOSPC and EDQUOT both read 112, and
    // EACCES, EPERM and EISDIR all read 5. The rows with a nullptr keep the system's own number.
    const Case cases[] = {
        {ENOSPC, "112(There is not enough space on the disk.)", "112(磁盘空间不足。)"},
        {EDQUOT, "112(There is not enough space on the disk.)", "112(磁盘空间不足。)"},
        {EACCES, "5(Access is denied.)", "5(拒绝访问。)"},
        {EPERM, "5(Access is denied.)", "5(拒绝访问。)"},
        {EISDIR, "5(Access is denied.)", "5(拒绝访问。)"},
        {ENOENT, "2(The system cannot find the file specified.)", "2(系统找不到指定的文件。)"},
        {ENOTDIR, "3(The system cannot find the path specified.)", "3(系统找不到指定的路径。)"},
        {EIO, "1117(The request could not be performed because of an I/O device error.)",
         "1117(由于设备读写错误，无法完成该请求。)"},
        {EROFS, "19(The media is write protected.)", "19(磁盘受写保护，不能写入。)"},
        {EAGAIN,
         "32(The process cannot access the file because it is being used by another process.)",
         "32(另一个程序正在使用此文件，无法访问。)"},
        {ENAMETOOLONG, "206(The filename or extension is too long.)", "206(文件名或扩展名太长。)"},
        {EBUSY, nullptr, "设备或资源忙。"},
        {EEXIST, nullptr, "文件已存在。"},
        {ENOTEMPTY, nullptr, "目录不是空的。"},
        {EPIPE, nullptr, nullptr},
        {EOVERFLOW, nullptr, nullptr},
    };
    for (const Case& c : cases) {
        // The fallback form, number first and then the C library's text in brackets, which
        // strerror gives in the local 8-bit encoding.
        const QString library = QStringLiteral("%1(%2)").arg(c.error).arg(
            QString::fromLocal8Bit(std::strerror(c.error)));
        const QString english = c.english != nullptr ? QString::fromUtf8(c.english) : library;
        QString chinese = english;
        if (c.chinese != nullptr) {
            // With an English text given, the Chinese one is complete, number included. Without it
            // the row holds only the words, and the error's own number goes in front: on Linux
            // EBUSY is 16, so "设备或资源忙。" becomes "16(设备或资源忙。)". With neither given, as for EPIPE,
            // the library text stands in both languages.
            chinese = c.english != nullptr
                          ? QString::fromUtf8(c.chinese)
                          : QStringLiteral("%1(%2)").arg(c.error).arg(QString::fromUtf8(c.chinese));
        }
        SCOPED_TRACE(library.toStdString());
        {
            const LanguageChoice choice(Language::English);
            EXPECT_EQ(localdb::io::osErrorText(c.error), english);
        }
        const LanguageChoice choice(Language::Chinese);
        EXPECT_EQ(localdb::io::osErrorText(c.error), chinese);
    }
    const LanguageChoice choice(Language::Chinese);
    // Reaching the end of a file sets no errno, so this text has a function of its own and no row
    // in the table above.
    EXPECT_EQ(localdb::io::endOfFileText(), QStringLiteral("38(已到达文件末尾。)"));
}

// A file that cannot be opened reads as empty, the same as one without contents.
QByteArray fileBytes(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Truncate drops old contents, so writing the same path again leaves only the new bytes. A short
// write counts as failure.
bool writeFile(const QString& path, const QByteArray& bytes) {
    QFile f(path);
    return f.open(QIODevice::WriteOnly | QIODevice::Truncate) && f.write(bytes) == bytes.size();
}

// Databases "sales" and "other", and a good card of "sales"; each case makes a statement fail its
// own way.
class EngineMessages : public testing::Test {
protected:
    void SetUp() override {
        instance.makeDatabase(kSales, 200);
        instance.makeDatabase(QStringLiteral("other"), 1);
        // Each test gets its own instance and card, so the backup must work before anything is
        // made to fail.
        ASSERT_EQ(instance.run(kSales, backupSql(kSales, goodCard)), std::string());
    }

    LocalDbInstance instance;
    // Declared after the instance because its initializer uses it, and members are initialized in
    // the order of their declaration.
    const QString goodCard = instance.card(QStringLiteral("good"));
};

// One way to make a statement fail, with its text in both languages. The device is worked out by a
// function because the path is known only once the fixture's instance exists.
struct Failing {
    const char* what;
    // Runs the failing statement; returns its message.
    std::function<std::string(const LocalDbInstance&, const QString& goodCard)> run;
    // The expected message; %1 is the device the statement names.
    const char* english;
    const char* chinese;
    // The device the texts name.
    std::function<QString(const LocalDbInstance&, const QString& goodCard)> device;
};

// Called both to run the statement and to name the device. Each call starts from the good card and
// writes the same path, so repeated calls give the same file.
QString damagedCard(const LocalDbInstance& instance, const QString& goodCard) {
    const QString card = instance.card(QStringLiteral("damaged"));
    QByteArray bytes = fileBytes(goodCard);
    // Flips a single bit and keeps the length, so only a checksum can notice. The byte, 100 from
    // the end, has to lie in the database's data for the expected message to fit; a change to the
    // card's layout could move it elsewhere.
    bytes[bytes.size() - 100] = char(bytes[bytes.size() - 100] ^ 0x10);
    return writeFile(card, bytes) ? card : QString();
}

// Only makes a path; no file is written there, which is what gives error 2.
QString missingCard(const LocalDbInstance& instance, const QString&) {
    return instance.card(QStringLiteral("no such card"));
}

// Also serves rows whose texts have no %1, where the device is not used.
QString theGoodCard(const LocalDbInstance&, const QString& goodCard) {
    return goodCard;
}

// The rows run one after another on the same instance, each once in either language, so a row must
// leave the databases and the good card fit for the next run.
const Failing kFailing[] = {
    {"a damaged card",
     [](const LocalDbInstance& i, const QString& good) {
         return i.run(kMaster, restoreSql(kSales, damagedCard(i, good)));
     },
     "The backup card is damaged: the data of database \"sales\" does not match its checksums.\n"
     "RESTORE DATABASE is terminating abnormally.",
     "备份卡已损坏：数据库“sales”的数据与校验值不符。\n"
     "RESTORE DATABASE 异常终止。",
     damagedCard},
    {"a missing card",
     [](const LocalDbInstance& i, const QString& good) {
         return i.run(kMaster, restoreSql(kSales, missingCard(i, good)));
     },
     "Cannot open backup device '%1'. Operating system error 2(The system cannot find the file "
     "specified.).\nRESTORE DATABASE is terminating abnormally.",
     "无法打开备份设备“%1”。操作系统错误 2(系统找不到指定的文件。)。\n"
     "RESTORE DATABASE 异常终止。",
     missingCard},
    {"a database in use",
     [](const LocalDbInstance& i, const QString& good) {
         // The variable is needed although nothing reads it: the open connection is what keeps the
         // database in use until the restore has been refused.
         const auto user = i.connect(kSales);
         return i.run(kMaster, restoreSql(kSales, good));
     },
     "Exclusive access could not be obtained because the database is in use.\n"
     "RESTORE DATABASE is terminating abnormally.",
     "数据库正在使用中，无法获得对它的独占访问。\nRESTORE DATABASE 异常终止。", theGoodCard},
    {"a full disk",
     [](const LocalDbInstance& i, const QString& good) {
         // The card may grow by a few bytes only: the file size limit fails the write as a full
         // disk fails it.
         const qint64 limit = QFile(good).size() + 10;
         // Run in a child because the lowered limit would otherwise hold for every later write of
         // the test process.
         return inChildProcess([&i, &good, limit] {
             ::signal(SIGXFSZ, SIG_IGN);
             // With the signal ignored, the write beyond the limit returns an error, which the
             // engine has to report as a full disk.
             const rlimit bound{rlim_t(limit), rlim_t(limit)};
             ::setrlimit(RLIMIT_FSIZE, &bound);
             return i.run(kSales, backupSql(kSales, good));
         });
     },
     "Write on \"%1\" failed: 112(There is not enough space on the disk.)\n"
     "BACKUP DATABASE is terminating abnormally.",
     "写入“%1”失败：112(磁盘空间不足。)\nBACKUP DATABASE 异常终止。", theGoodCard},
    {"a syntax error",
     [](const LocalDbInstance& i, const QString& good) {
         // The good card is named here, so the word TAPE is the only thing wrong. The statement is
         // refused before it starts, hence no second line about terminating.
         return i.run(
             kMaster,
             QStringLiteral("RESTORE DATABASE [sales] FROM TAPE = %1").arg(dbcheck::literal(good)));
     },
     "Incorrect syntax near 'TAPE'.", "“TAPE”附近有语法错误。", theGoodCard},
    {"a card of another database",
     [](const LocalDbInstance& i, const QString& good) {
         // The set holds "sales" and the target "other" exists, so the restore is refused and
         // "other" is still there for the second language.
         return i.run(kMaster, restoreSql(QStringLiteral("other"), good));
     },
     "The backup set holds a backup of a database other than the existing 'other' database.\n"
     "RESTORE DATABASE is terminating abnormally.",
     "备份集中备份的数据库不是现有的“other”数据库。\nRESTORE DATABASE 异常终止。", theGoodCard},
};

TEST_F(EngineMessages, FailuresReadInTheUsersLanguage) {
    for (const Failing& c : kFailing) {
        SCOPED_TRACE(c.what);
        for (const Language language : {Language::English, Language::Chinese}) {
            // Made before the statement runs, as the message is put together during the run.
            const LanguageChoice choice(language);
            // Uses replace and not arg, because some texts have no %1 and arg would print a
            // warning for them.
            const QString expected =
                QString::fromUtf8(language == Language::English ? c.english : c.chinese)
                    .replace(QStringLiteral("%1"), c.device(instance, goodCard));
            EXPECT_EQ(QString::fromStdString(c.run(instance, goodCard)), expected);
        }
    }
}

// A statement that succeeds reports its work in the same language; the figures vary from run
// to run, the words do not.
TEST_F(EngineMessages, SuccessesReportInTheUsersLanguage) {
    const QString verify =
        QStringLiteral("RESTORE VERIFYONLY FROM DISK = %1").arg(dbcheck::literal(goodCard));
    // The patterns are anchored at both ends, so words added before or after fail. Only the
    // figures are left open, with three decimals required for seconds and speed.
    const struct {
        Language language;
        const char* valid;
        const char* pages;
        const char* done;
    } cases[] = {
        {Language::English, "The backup set on file 1 is valid.",
         R"(^Processed \d+ pages for database 'sales', file 'sales' on file 1\.$)",
         R"(^BACKUP DATABASE successfully processed \d+ pages in \d+\.\d{3} seconds )"
         R"(\(\d+\.\d{3} MB/sec\)\.$)"},
        {Language::Chinese, "文件 1 上的备份集有效。",
         R"(^已为数据库“sales”，文件“sales”（位于文件 1 上）处理了 \d+ 页。$)",
         R"(^BACKUP DATABASE 成功处理了 \d+ 页，用时 \d+\.\d{3} 秒（\d+\.\d{3} MB/秒）。$)"},
    };
    for (const auto& c : cases) {
        const LanguageChoice choice(c.language);
        const auto connection = instance.connect(kSales);
        connection->execute(verify, {}, 30);
        EXPECT_EQ(connection->messages(), QStringList{QString::fromUtf8(c.valid)});
        // A card of its own for each language: each is the first set of its card.
        connection->execute(backupSql(kSales, instance.card(QString::number(int(c.language)))), {},
                            30);
        // Holds the messages of the last statement only: the line from the verify is gone, and the
        // backup's two remain, pages first and then the summary.
        const QStringList messages = connection->messages();
        // Stops the test here on another count, since the lines below index both messages.
        ASSERT_EQ(messages.size(), 2);
        EXPECT_TRUE(QRegularExpression(QString::fromUtf8(c.pages)).match(messages[0]).hasMatch())
            << messages[0].toStdString();
        EXPECT_TRUE(QRegularExpression(QString::fromUtf8(c.done)).match(messages[1]).hasMatch())
            << messages[1].toStdString();
    }
}

// Without a test's choice, the locale variables decide, the first one set winning.
TEST_F(EngineMessages, TheLanguageFollowsTheLocaleVariables) {
    // A missing card serves as the probe: the statement fails at once, changes nothing, and its
    // message differs between the languages.
    const QString card = missingCard(instance, goodCard);
    const QString english =
        QStringLiteral(
            "Cannot open backup device '%1'. Operating system error 2(The system cannot "
            "find the file specified.).\nRESTORE DATABASE is terminating abnormally.")
            .arg(card);
    const QString chinese = QStringLiteral(
                                "无法打开备份设备“%1”。操作系统错误 2(系统找不到指定的文件。)。\n"
                                "RESTORE DATABASE 异常终止。")
                                .arg(card);
    // Precedence is LC_ALL, then LC_MESSAGES, then LANG. In the third row an English LC_MESSAGES
    // beats a Chinese LANG; in the fourth LC_ALL=C.UTF-8 beats two Chinese values. With none set,
    // English is used.
    const struct {
        std::optional<QByteArray> all, messages, lang;
        const QString& expected;
    } cases[] = {
        {"zh_CN.UTF-8", std::nullopt, std::nullopt, chinese},
        {std::nullopt, std::nullopt, "zh_CN.UTF-8", chinese},
        {std::nullopt, "en_US.UTF-8", "zh_CN.UTF-8", english},
        {"C.UTF-8", "zh_CN.UTF-8", "zh_CN.UTF-8", english},
        {std::nullopt, std::nullopt, std::nullopt, english},
    };
    for (const auto& c : cases) {
        // All three are controlled in each row, so the locale of the machine running the tests has
        // no say.
        const ScopedEnv all("LC_ALL", c.all);
        const ScopedEnv messages("LC_MESSAGES", c.messages);
        const ScopedEnv lang("LANG", c.lang);
        SCOPED_TRACE(qgetenv("LC_ALL").toStdString() + "/" + qgetenv("LC_MESSAGES").toStdString() +
                     "/" + qgetenv("LANG").toStdString());
        // The rows share one process and change from Chinese to English, so a language remembered
        // from the first statement would fail here.
        EXPECT_EQ(QString::fromStdString(instance.run(kMaster, restoreSql(kSales, card))),
                  c.expected);
    }
}

}  // namespace
