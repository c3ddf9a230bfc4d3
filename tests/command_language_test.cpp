// Every line the command line prints speaks one language: Chinese under a Chinese locale, English
// under any other; only the names of databases, files and commands stand as they are.
#include "localdb/EngineConnection.h"
#include "support/BackupStatements.h"
#include "support/ProgramWorld.h"
#include "support/ScopedEnv.h"

#include <gtest/gtest.h>
#include <QFile>
#include <QRegularExpression>
#include <functional>

namespace {

const QString kSales = QStringLiteral("sales");
const QString kGoodCard = QStringLiteral("2024-05-01 1432.sales");
const QString kNotACard = QStringLiteral("2024-05-02 1432.sales");

struct Command {
    const char* label;
    std::function<QStringList(const ProgramWorld&)> arguments;
    ProgramWorld::ErrorStream err = ProgramWorld::ErrorStream::Pipe;
};

// What stands as it is in either language: the world's paths, and the names of commands,
// options and files the lines tell the user to type or edit.
QString withoutNames(QString text, ProgramWorld& world) {
    for (const QString& path : {world.cards(), world.environment().programDirectory(),
                                world.environment().workDirectory()}) {
        text.replace(path, QStringLiteral("PATH"));
    }
    text.remove(QRegularExpression(QStringLiteral(R"(/\S*)")));
    text.remove(QRegularExpression(QStringLiteral(R"(backup-disk( [a-z-]+)*)")));
    text.remove(QRegularExpression(QStringLiteral(R"(odbcinst -q -d)")));
    return text;
}

// Two words of English side by side, one of them a lowercase word of three letters or more:
// "BACKUP DATABASE" (a statement's name) is none, "needs a whole number" and "Operation
// canceled" are.
const QRegularExpression kEnglish(
    QStringLiteral(R"(\b([a-z]{3,} [A-Za-z]{2,}|[A-Za-z]{2,} [a-z]{3,})\b)"));
const QRegularExpression kChinese(QStringLiteral(R"(\p{Han})"));

class CommandLanguage : public testing::TestWithParam<Command> {
protected:
    void SetUp() override {
        ASSERT_TRUE(world.isValid());
        localdb::EngineConnection(world.instanceDirectory(), kSales)
            .execute(backupSql(kSales, world.card(kGoodCard)), {}, 60);
        QFile notACard(world.card(kNotACard));
        ASSERT_TRUE(notACard.open(QIODevice::WriteOnly));
        notACard.write("a note, not a card\n");
    }

    ProgramWorld world;
    // No desktop to tell: a notice fails in the words of D-Bus, told in the user's language.
    ScopedEnv bus{"DBUS_SESSION_BUS_ADDRESS", QByteArray("unix:path=/nonexistent/bus")};
};

TEST_P(CommandLanguage, EveryLineIsInTheLocalesLanguage) {
    const Command& c = GetParam();
    for (const char* locale : {"zh_CN.UTF-8", "C.UTF-8"}) {
        SCOPED_TRACE(locale);
        const ScopedEnv language("LC_ALL", QByteArray(locale));
        const bool chinese = QByteArray(locale).startsWith("zh");
        const auto run = world.run(c.arguments(world), c.err);
        const QString said = run.out + run.err;
        EXPECT_FALSE(said.trimmed().isEmpty());
        for (const QString& line : said.split(u'\n', Qt::SkipEmptyParts)) {
            const QString words = withoutNames(line, world);
            if (chinese) {
                EXPECT_FALSE(words.contains(kEnglish)) << line.toStdString();
            } else {
                EXPECT_FALSE(words.contains(kChinese)) << line.toStdString();
            }
        }
    }
}

INSTANTIATE_TEST_SUITE_P(
    Commands, CommandLanguage,
    testing::Values(
        Command{"backup_kept_with_progress",
                [](const ProgramWorld& w) {
                    return QStringList{QStringLiteral("backup"), QStringLiteral("--dir"), w.cards(),
                                       QStringLiteral("--keep"), QStringLiteral("1")};
                },
                ProgramWorld::ErrorStream::Terminal},
        Command{"backup_keep_not_a_number",
                [](const ProgramWorld&) {
                    return QStringList{QStringLiteral("backup"), QStringLiteral("--keep"),
                                       QStringLiteral("none")};
                }},
        Command{"backup_unknown_option",
                [](const ProgramWorld&) {
                    return QStringList{QStringLiteral("backup"), QStringLiteral("--frobnicate")};
                }},
        Command{"program_unknown_option",
                [](const ProgramWorld&) { return QStringList{QStringLiteral("--frobnicate")}; }},
        Command{"backup_without_a_directory",
                [](const ProgramWorld&) { return QStringList{QStringLiteral("backup")}; }},
        Command{"verify_a_good_card",
                [](const ProgramWorld& w) {
                    return QStringList{QStringLiteral("verify"), w.card(kGoodCard)};
                }},
        Command{"verify_not_a_card",
                [](const ProgramWorld& w) {
                    return QStringList{QStringLiteral("verify"), w.card(kNotACard)};
                }},
        Command{"restore_without_a_terminal",
                [](const ProgramWorld& w) {
                    return QStringList{QStringLiteral("restore"), w.card(kGoodCard)};
                }},
        Command{"restore",
                [](const ProgramWorld& w) {
                    return QStringList{QStringLiteral("restore"), w.card(kGoodCard),
                                       QStringLiteral("--yes")};
                }},
        Command{"restore_a_missing_card",
                [](const ProgramWorld& w) {
                    return QStringList{QStringLiteral("restore"), w.card(QStringLiteral("gone")),
                                       QStringLiteral("--yes")};
                }},
        Command{
            "status",
            [](const ProgramWorld& w) {
                return QStringList{QStringLiteral("status"), QStringLiteral("--dir"), w.cards()};
            }},
        Command{"status_notifying_without_a_desktop",
                [](const ProgramWorld& w) {
                    return QStringList{QStringLiteral("status"),
                                       QStringLiteral("--dir"),
                                       w.cards(),
                                       QStringLiteral("--max-age"),
                                       QStringLiteral("0"),
                                       QStringLiteral("--notify")};
                }},
        Command{"check_setup",
                [](const ProgramWorld&) { return QStringList{QStringLiteral("check-setup")}; }},
        Command{"list_a_missing_directory",
                [](const ProgramWorld& w) {
                    return QStringList{QStringLiteral("list"), QStringLiteral("--dir"),
                                       w.card(QStringLiteral("gone"))};
                }}),
    [](const testing::TestParamInfo<Command>& info) { return std::string(info.param.label); });

}  // namespace
