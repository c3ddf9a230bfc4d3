// Every line the command line prints speaks one language: Chinese under a Chinese locale, English
// under any other; only the names of databases, files and commands stand as they are.
#include "config/ScheduledRunRecord.h"
#include "config/ToolSettings.h"
#include "localdb/EngineConnection.h"
#include "support/BackupStatements.h"
#include "support/ProgramWorld.h"
#include "support/ScopedEnv.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>
#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <functional>

namespace {

const QString kSales = QStringLiteral("sales");
// Both names follow the form of a card's name, date and time before the database, so a name alone
// does not tell the real card from the text file that SetUp writes under the second one.
const QString kGoodCard = QStringLiteral("2024-05-01 1432.sales");
const QString kNotACard = QStringLiteral("2024-05-02 1432.sales");

// One row of the table. `arguments` and `prepare` are functions because the table is built before
// any ProgramWorld exists, and the paths they use come from the world of the running test.
// `prepare` defaults to an empty lambda rather than an empty std::function, since the test calls
// it without checking and an empty std::function would throw.
struct Command {
    const char* label;
    std::function<QStringList(const ProgramWorld&)> arguments;
    ProgramWorld::ErrorStream err = ProgramWorld::ErrorStream::Pipe;
    // What the world holds before the command runs, in each locale.
    std::function<void(const ProgramWorld&)> prepare = [](const ProgramWorld&) {};
};

// A process id no process has (above the kernel's largest).
constexpr qint64 kDeadPid = 4194305;

// A record of a run that started ten minutes ago and ended a minute later, so nine minutes ago,
// under a process id that no longer lives. Callers that need an unfinished run reset `ended`
// afterwards; with the dead id left in place that makes a killed run, with a living id a running
// one.
config::ScheduledRun lastRun(int exitCode, const QStringList& damaged = {}) {
    const QDateTime started = QDateTime::currentDateTime().addSecs(-600);
    return {started, started.addSecs(60), exitCode, {}, -1, {}, kDeadPid, damaged};
}

// A named function rather than a lambda because two rows of the table share it; they differ only
// in the scheduled run recorded beforehand.
QStringList statusNotifying(const ProgramWorld& w) {
    return {QStringLiteral("status"), QStringLiteral("--dir"), w.cards(),
            QStringLiteral("--notify"), QStringLiteral("--mail")};
}

// Each locale's backup writes a card of its own, with the older cards it judges: the card the
// other locale's run wrote this minute goes, and the good card it removed comes back.
void freshCards(const ProgramWorld& w, const QString& directory) {
    // Only files of `directory` are listed, without hidden ones, as QDir leaves those out unless
    // asked. The text file is spared because SetUp writes it just once for both locales and
    // nothing here would put it back.
    for (const QString& name : QDir(directory).entryList(QDir::Files)) {
        if (name != kGoodCard && name != kNotACard) {
            QFile::remove(directory + u'/' + name);
        }
    }
    // The good card is looked for in the world's own card directory, whatever `directory` is.
    // Under `--keep 1` the new card is the one that stays, so the first locale's run takes this
    // card away and the second would otherwise have no older card to remove.
    if (!QFile::exists(w.card(kGoodCard))) {
        localdb::EngineConnection(w.instanceDirectory(), kSales)
            .execute(backupSql(kSales, w.card(kGoodCard)), {}, 60);
    }
}

// The directory named by a name code page 936 has no character for.
QString unrecordableDirectory(const ProgramWorld& w) {
    // The argument list and the preparation both build the path here, so the directory that is
    // created is the one the command is given.
    return w.cards() + QStringLiteral("/\U0001F642");
}

// What stands as it is in either language: the world's paths, and the names of commands,
// options and files the lines tell the user to type or edit.
QString withoutNames(QString text, ProgramWorld& world) {
    // The known paths go first and whole, since the pattern after them stops at the first blank. A
    // card under the world's directory becomes "PATH/2024-05-01 1432.sales" here and "PATH
    // 1432.sales" after the next step, which kEnglish does not match.
    for (const QString& path : {world.cards(), world.environment().programDirectory(),
                                world.environment().workDirectory()}) {
        text.replace(path, QStringLiteral("PATH"));
    }
    text.remove(QRegularExpression(QStringLiteral(R"(/\S*)")));
    // The pattern runs on through each lowercase word or option after the program's name, so
    // "backup-disk check-setup --scheduled-dir" goes as one piece and its words cannot count as
    // English in a Chinese line.
    text.remove(QRegularExpression(QStringLiteral(R"(backup-disk( [a-z-]+)*)")));
    text.remove(QRegularExpression(QStringLiteral(R"(odbcinst -q -d)")));
    return text;
}

// Two words of English side by side, one of them a lowercase word of three letters or more:
// "BACKUP DATABASE" (a statement's name) is none, "needs a whole number" and "Operation
// canceled" are.
const QRegularExpression kEnglish(
    QStringLiteral(R"(\b([a-z]{3,} [A-Za-z]{2,}|[A-Za-z]{2,} [a-z]{3,})\b)"));
// One Han character anywhere is enough to match. Full-width punctuation such as the ideographic
// full stop is not in the Han script and does not match by itself.
const QRegularExpression kChinese(QStringLiteral(R"(\p{Han})"));

// Each row of the table gets a fixture and a world of its own, but its two locales share them:
// what the Chinese run leaves on disk is still there for the English one, so a `prepare` has to
// work a second time.
class CommandLanguage : public testing::TestWithParam<Command> {
protected:
    void SetUp() override {
        ASSERT_TRUE(world.isValid());
        // A real backup, so that the commands that verify or restore this card have true content
        // to read. It is made before the test sets a locale, and its own output is not among the
        // lines checked.
        localdb::EngineConnection(world.instanceDirectory(), kSales)
            .execute(backupSql(kSales, world.card(kGoodCard)), {}, 60);
        // The file closes when SetUp returns, which puts its bytes on disk before a command can
        // read them. If it cannot be opened, the fatal failure also keeps the test body from
        // running.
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
        // LC_ALL outranks LANG and the other LC_ variables, so the machine's own settings do not
        // decide the language. It is set before `prepare` and lasts to the end of this round of
        // the loop.
        const ScopedEnv language("LC_ALL", QByteArray(locale));
        const bool chinese = QByteArray(locale).startsWith("zh");
        c.prepare(world);
        const auto run = world.run(c.arguments(world), c.err);
        const QString said = run.out + run.err;
        // Without this a command that printed nothing would pass, as the loop below would have no
        // line to look at. The exit code is left unchecked, because many rows are meant to fail.
        EXPECT_FALSE(said.trimmed().isEmpty());
        for (const QString& line : said.split(u'\n', Qt::SkipEmptyParts)) {
            const QString words = withoutNames(line, world);
            // Each language is tested by the absence of the other. A lone word such as "sales"
            // passes in a Chinese line, while "needs a whole number" fails at "whole number";
            // "needs a" is no match, as the second word needs two letters. A line such as "VERIFY
            // DATABASE" passes in both. The failure message shows the line as printed, before
            // names were taken out.
            if (chinese) {
                EXPECT_FALSE(words.contains(kEnglish)) << line.toStdString();
            } else {
                EXPECT_FALSE(words.contains(kChinese)) << line.toStdString();
            }
        }
    }
}

// The labels become part of the test names, so they must be unique and hold only letters, digits
// and underscores.
INSTANTIATE_TEST_SUITE_P(
    Commands, CommandLanguage,
    testing::Values(
        Command{"backup_kept_with_progress",
                [](const ProgramWorld& w) {
                    return QStringList{QStringLiteral("backup"), QStringLiteral("--dir"), w.cards(),
                                       QStringLiteral("--keep"), QStringLiteral("1")};
                },
                ProgramWorld::ErrorStream::Terminal,
                [](const ProgramWorld& w) { freshCards(w, w.cards()); }},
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
        Command{"status_after_a_failed_scheduled_run_notifying_and_mailing", statusNotifying,
                ProgramWorld::ErrorStream::Pipe,
                [](const ProgramWorld&) {
                    config::writeScheduledRun(lastRun(1));
                    // A mailer that refuses: the mail's failure is told too.
                    config::setSendmailProgram(QStringLiteral("/bin/false"));
                }},
        Command{"status_after_a_run_that_found_older_cards_damaged", statusNotifying,
                ProgramWorld::ErrorStream::Pipe,
                [](const ProgramWorld& w) {
                    // Exit code 3 is what a backup gives when its new card is good but an older
                    // one failed its check. The card named as damaged is the text file from SetUp,
                    // so it does exist in the directory.
                    config::writeScheduledRun(lastRun(3, {w.card(kNotACard)}));
                }},
        Command{
            "status_while_the_scheduled_run_runs_and_after_it_was_killed",
            [](const ProgramWorld& w) {
                return QStringList{QStringLiteral("status"), QStringLiteral("--dir"), w.cards()};
            },
            ProgramWorld::ErrorStream::Pipe,
            [](const ProgramWorld&) {
                // This test's own process stands for the run.
                config::ScheduledRun running = lastRun(0);
                // A record without an end time is that of a run not yet finished; the process id
                // then tells a running one from a killed one. This test's process waits for the
                // command, so its id stays alive throughout.
                running.ended.reset();
                running.pid = ::getpid();
                config::writeScheduledRun(running);
            }},
        Command{
            "status_with_dead_backups_part_files",
            [](const ProgramWorld& w) {
                return QStringList{QStringLiteral("status"), QStringLiteral("--dir"), w.cards()};
            },
            ProgramWorld::ErrorStream::Pipe,
            [](const ProgramWorld& w) {
                // Opening for writing truncates, so the second locale finds the same one-byte part
                // file rather than an error. An assertion failing in here leaves only this lambda,
                // not the test.
                QFile part(w.card(QStringLiteral(".2026-01-01 0100.sales~part-Abc123")));
                ASSERT_TRUE(part.open(QIODevice::WriteOnly));
                part.write("x");
                config::ScheduledRun killed = lastRun(0);
                killed.ended.reset();
                config::writeScheduledRun(killed);
            }},
        Command{
            "status_whose_record_is_no_file",
            [](const ProgramWorld& w) {
                return QStringList{QStringLiteral("status"), QStringLiteral("--dir"), w.cards()};
            },
            ProgramWorld::ErrorStream::Pipe,
            [](const ProgramWorld&) {
                const QString record = config::scheduledRunRecordPath();
                // mkfifo makes no parent directories, so they have to exist first. A plain
                // blocking open of a FIFO for reading waits for a writer, and here none comes. If
                // the FIFO is still there in the second locale, mkfifo fails and leaves it as it
                // is.
                QDir().mkpath(QFileInfo(record).absolutePath());
                ::mkfifo(QFile::encodeName(record).constData(), 0600);
            }},
        Command{"backup_lock_wait_not_a_number",
                [](const ProgramWorld& w) {
                    // The directory is a valid one, so that the lock wait is the only wrong
                    // argument.
                    return QStringList{QStringLiteral("backup"), QStringLiteral("--dir"), w.cards(),
                                       QStringLiteral("--lock-wait"), QStringLiteral("soon")};
                }},
        Command{"backup_into_a_directory_the_record_file_cannot_hold",
                [](const ProgramWorld& w) {
                    return QStringList{QStringLiteral("backup"), QStringLiteral("--dir"),
                                       unrecordableDirectory(w)};
                },
                ProgramWorld::ErrorStream::Pipe,
                [](const ProgramWorld& w) {
                    // mkpath also succeeds on a directory that already exists, as it does in the
                    // second locale; the card the first locale wrote there is then cleared by the
                    // next line.
                    QDir().mkpath(unrecordableDirectory(w));
                    freshCards(w, unrecordableDirectory(w));
                }},
        Command{"check_setup_setting_the_scheduled_directory",
                [](const ProgramWorld& w) {
                    return QStringList{QStringLiteral("check-setup"),
                                       QStringLiteral("--scheduled-dir"), w.cards()};
                }},
        Command{"check_setup_with_a_missing_scheduled_directory",
                [](const ProgramWorld&) { return QStringList{QStringLiteral("check-setup")}; },
                ProgramWorld::ErrorStream::Pipe,
                [](const ProgramWorld& w) {
                    // The setting is written before each locale's run and names a path that
                    // nothing in this row creates, so both runs meet the same missing directory.
                    config::setScheduledDirectory(w.card(QStringLiteral("gone")));
                }},
        Command{"list_a_missing_directory",
                [](const ProgramWorld& w) {
                    return QStringList{QStringLiteral("list"), QStringLiteral("--dir"),
                                       w.card(QStringLiteral("gone"))};
                }}),
    [](const testing::TestParamInfo<Command>& info) { return std::string(info.param.label); });

}  // namespace
