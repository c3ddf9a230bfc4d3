// backup-disk backup: the backup button's work without the window, for scheduled runs.
#include "catalogue/CatalogueStrings.h"
#include "cli/CardNameClaim.h"
#include "cli/CardPaths.h"
#include "cli/CommandRun.h"
#include "cli/CommandTarget.h"
#include "cli/Commands.h"
#include "cli/DirectoryRecord.h"
#include "cli/HeldStopSignals.h"
#include "cli/HelpText.h"
#include "common/Failure.h"
#include "config/ScheduledRunRecord.h"
#include "config/ToolSettings.h"
#include "core/BackupCards.h"
#include "checkedcards/CheckedCards.h"
#include "core/OperationSteps.h"
#include "core/Retention.h"
#include "core/Texts.h"
#include "dataaccess/Providers.h"
#include "dataaccess/StatementRun.h"
#include "far/FarCopy.h"
#include "platform/Clock.h"
#include "platform/FileNames.h"
#include "platform/Mounts.h"
#include "platform/SystemError.h"
#include "platform/UserLanguage.h"

#include <unistd.h>
#include <QThread>
#include <cerrno>
#include <cstring>
#include <memory>

namespace cli {
namespace {

struct BackupOptions {
    QString directory;        // empty: the remembered one
    std::optional<int> keep;  // how many of the newest cards to keep, when given
    // The scheduled run: its own directory comes first, and it takes the next minute's name
    // rather than fail.
    bool scheduled = false;
    int lockWaitSeconds = 600;   // how long to wait for another program's lock on the database
    std::optional<int> keepFar;  // how many good far copies to keep, when given
};

// The card a backup wrote, for the scheduled run's record.
struct CardWritten {
    QString path;
    qint64 size = -1;
    QStringList damaged;  // older cards that did not pass their check
};

// Sleeps until the card name of the database changes with the clock; false when a stop signal
// came first.
bool waitForNextMinute(const QString& cardName, const QString& database) {
    constexpr unsigned long kPauseMs = 200;
    while (core::newCardName(database) == cardName) {
        if (CommandRun::stopRequested()) {
            return false;
        }
        QThread::msleep(kPauseMs);
    }
    return true;
}

// What a run stopped after its card had its name says: the card is whole, the older cards were
// neither all checked nor removed.
QString retentionStoppedText() {
    return inUserLanguage(
        "The new card is written; a stop signal came while the cards were checked: the checks "
        "were not finished, every old card is kept.",
        "新备份卡已写好，检查备份卡时收到停止信号：检查没有做完，旧备份卡都保留。");
}

QString olderCardsDamagedText(qsizetype count) {
    const char* english =
        count == 1
            ? "The new card is written and passed its check, but 1 older card did not pass its "
              "own (see above). Check it again with backup-disk verify; once sure it is of no use, "
              "remove or move it, and later backups will no longer name it."
            : "The new card is written and passed its check, but %1 older cards did not pass "
              "theirs (see above). Check them again with backup-disk verify; once sure they are "
              "of no use, remove or move them, and later backups will no longer name them.";
    return inUserLanguage(english,
                          "新备份卡已写好并通过检查，但有 %1 张旧备份卡没有通过检查（见上）。"
                          "请用 backup-disk verify 再查一次；确认没有用处后，把它们删除或移走，"
                          "以后的备份就不再提起。")
        .arg(count);
}

// Keeps the newest `keep` cards of the database that pass their check and removes the other
// good ones; a card that does not pass stays and is named in `damaged`. A card the checked-card
// record vouches for is not read, but for tonight's share of the kept ones, which are read
// again. Returns whether every card to go went.
bool keepNewestGoodCards(const CommandRun& run, const catalogue::CatalogueTarget& target,
                         ServerVerify& serverVerify, checkedcards::CheckedCards& checked,
                         const QString& directory, const QString& newCard, int keep,
                         QStringList& damaged) {
    bool allWell = true;
    QStringList keptBeside;
    for (const QString& name :
         core::olderCards(directory, target.databaseName, newCard).mid(0, keep - 1)) {
        keptBeside.append(cards::cardPath(directory, name));
    }
    const QSet<QString> due = checked.dueTonight(keptBeside, config::cardRereadNights());
    const auto decisions = core::decideRetention(
        directory, target.databaseName, newCard, keep,
        [&serverVerify, &checked](const QString& path) {
            // Stopped: the rest is not checked, and what was decided is not carried out.
            if (CommandRun::stopRequested()) {
                throw Failure(dataaccess::operationCanceledText(), FailureKind::Canceled);
            }
            checked.checkWhole(path, [&serverVerify](const QString& card) { serverVerify(card); });
        },
        [&run](const QString& path) {
            run.progress(inUserLanguage("Checking the card %1 ...", "检查备份卡 %1 ……").arg(path));
        },
        [&checked, &due](const QString& path) {
            return !due.contains(path) && checked.vouchesFor(path);
        });
    if (CommandRun::stopRequested()) {
        run.failed(retentionStoppedText());
        return false;
    }
    for (const core::RetentionDecision& decision : decisions) {
        switch (decision.kind) {
            case core::RetentionDecision::Kind::Kept:
                break;
            case core::RetentionDecision::Kind::Damaged:
                run.failed(inUserLanguage("The card did not pass its check and is kept: %1\n%2",
                                          "备份卡没有通过检查，保留不删：%1\n%2")
                               .arg(decision.path, decision.problem));
                damaged.append(decision.path);
                break;
            case core::RetentionDecision::Kind::Remove:
                run.progress(inUserLanguage("Removing the old card %1", "删除旧备份卡 %1")
                                 .arg(decision.path));
                if (::unlink(platform::fileNameBytes(decision.path).constData()) != 0) {
                    run.failed(inUserLanguage("Cannot remove the old card: %1 (%2)",
                                              "无法删除旧备份卡：%1（%2）")
                                   .arg(decision.path, platform::systemErrorText(errno)));
                    allWell = false;
                    break;
                }
                run.print(inUserLanguage("Removed the old card: %1", "已删除旧备份卡：%1")
                              .arg(decision.path));
                break;
        }
    }
    return allWell;
}

int backup(const CommandRun& run, const BackupOptions& options, CardWritten& written) {
    const auto target = readTarget(run);
    if (!target) {
        return kFailed;
    }
    const QString database = target->databaseName;
    run.setLockWait(database, options.lockWaitSeconds);
    const QString given = directoryFor(options.directory, database, options.scheduled);
    if (given.isEmpty()) {
        // A state of this machine, not a wrong command line: one line, no usage.
        return run.failed(texts::noDirectoryRemembered(database, platform::userLanguage()));
    }
    const QString directory = existingDirectory(given);

    removeStaleClaims(directory, database);
    QString newCard = core::newCardName(database);
    auto claim = std::make_unique<CardNameClaim>(directory, newCard);
    if (options.scheduled && (!claim->held() || core::cardNameTaken(directory, newCard))) {
        // Nobody waits on a scheduled run: it takes the next minute's name.
        claim.reset();
        run.tell(inUserLanguage("The card's name is taken: %1\nWaiting for the next minute (at "
                                "most 60 seconds) to back up under a new name ...",
                                "备份卡名称已被占用：%1\n等到下一分钟（最多 60 秒），换用新名称"
                                "备份……")
                     .arg(cards::cardPath(directory, newCard)));
        if (!waitForNextMinute(newCard, database)) {
            return kFailed;
        }
        newCard = core::newCardName(database);
        claim = std::make_unique<CardNameClaim>(directory, newCard);
    }
    const QString cardPath = cards::cardPath(directory, newCard);
    // The set a backup would append to a card of that name is one no restore takes.
    if (!claim->held() || core::cardNameTaken(directory, newCard)) {
        return run.failed(texts::cardNameTaken(platform::userLanguage()) + u'\n' + cardPath);
    }

    run.progress(
        inUserLanguage("Backing up the database \"%1\" to %2 ...", "备份数据库【%1】到 %2 ……")
            .arg(database, cardPath));
    dataaccess::Query backupQuery(QStringLiteral("备份"));
    backupQuery.setConnectionString(
        catalogue::targetConnectionString(target->loginFragment, database, target->serverName));
    for (const QString& message : core::backUp(backupQuery, database, cardPath)) {
        run.print(message);
    }
    run.print(texts::backupDone(database, platform::userLanguage()));
    // What a scheduled run's log keeps: which card, and how big where this machine can see it
    // (a server elsewhere writes to its own disk).
    const qint64 size = cards::cardSize(cardPath);
    written = {cardPath, size, {}};
    run.print(size >= 0 ? inUserLanguage("Backup card: %1 (%2 bytes)", "备份卡：%1（%2 字节）")
                              .arg(cardPath)
                              .arg(size)
                        : inUserLanguage("Backup card: %1", "备份卡：%1").arg(cardPath));

    int code = recordDirectory(run, database, directory, options.directory, options.scheduled);

    if (options.keep) {
        run.progress(inUserLanguage("Checking the card %1 ...", "检查备份卡 %1 ……").arg(cardPath));
        ServerVerify serverVerify(*target);
        checkedcards::CheckedCards checked(dataaccess::embeddedInstance(target->serverName).has_value());
        checked.beginNight();
        try {
            checked.checkWhole(cardPath, [&run, &serverVerify](const QString& path) {
                for (const QString& message : serverVerify(path)) {
                    run.print(message);
                }
            });
        } catch (...) {
            checked.save();
            // A stop cancels the check of a card that is whole: that is no damage.
            if (CommandRun::stopRequested()) {
                return run.failed(retentionStoppedText());
            }
            // A card that does not check out is no reason to give up older ones.
            run.failed(currentFailureText());
            return run.failed(
                inUserLanguage("The new card did not pass its check; every old "
                               "card is kept.",
                               "新备份卡没有通过检查，旧备份卡都保留。"));
        }
        const bool allWent = keepNewestGoodCards(run, *target, serverVerify, checked, directory,
                                                 newCard, *options.keep, written.damaged);
        checked.save();
        if (!allWent) {
            code = kFailed;
        }
        if (code == kDone && !written.damaged.isEmpty()) {
            run.failed(olderCardsDamagedText(written.damaged.size()));
            code = kDoneOlderCardsDamaged;
        }
    }
    if (CommandRun::stopRequested()) {
        return code;
    }
    // The local card stands on its own: a far copy that fails is said and owed, never a failure.
    const far::FarCopyOutcome farCopy = far::copyToFarPlace(cardPath, options.keepFar);
    for (const QString& line : farCopy.lines) {
        if (farCopy.failed) {
            run.tell(line);
        } else {
            run.print(line);
        }
    }
    return code;
}

// "--scheduled" among the subcommand's arguments, before they are parsed.
bool scheduledRunAsked(int argc, char** argv) {
    for (int i = 2; i < argc; ++i) {
        if (std::strcmp(argv[i], "--scheduled") == 0) {
            return true;
        }
    }
    return false;
}

// A record that cannot be written is said.
bool recordScheduledRun(const CommandRun& run, const config::ScheduledRun& record) {
    try {
        config::writeScheduledRun(record);
        return true;
    } catch (...) {
        run.failed(currentFailureText());
        return false;
    }
}

}  // namespace

int runBackup(int argc, char** argv, StartDataAccess startDataAccess) {
    // A scheduled run records its start first of all, and holds the stop signals back until it
    // can answer them: a run stopped at its very start shows as one that never ended, or that
    // was stopped, and never as the run before it.
    HeldStopSignals held;
    const bool scheduled = scheduledRunAsked(argc, argv);
    config::ScheduledRun record;
    record.started = platform::localNow();
    record.pid = ::getpid();
    QString startNotRecorded;
    if (scheduled) {
        try {
            config::writeScheduledRun(record);
        } catch (...) {
            startNotRecorded = currentFailureText();
        }
    }
    CommandRun run(
        argc, argv, "backup",
        inUserLanguage("Backs up the target database named in the suite's catalogue into a "
                       "new backup card, named and written as the window does, and "
                       "records the directory in the backup record file.",
                       "把账套信息中的目标数据库备份到一张新的备份卡（命名和写法与窗口相同），"
                       "并把目录记入备份记录文件。"));
    const QCommandLineOption directory = run.addDirectoryOption(
        inUserLanguage("Directory of the new card (default: the directory of the last backup).",
                       "新备份卡的目录（默认：上次备份的目录）。"));
    const QCommandLineOption keep(
        {QStringLiteral("k"), QStringLiteral("keep")},
        inUserLanguage("Once the new card has been verified, keep the "
                       "database's newest N cards in DIR that pass "
                       "their check (N at least 1) and remove its "
                       "older good ones; a card that fails its check "
                       "stays and is named.",
                       "新备份卡检查通过后，在 DIR 中保留该数据库最新的 N "
                       "张检查通过的备份卡（N 至少为 1），删除更旧的完好"
                       "备份卡；没有通过检查的卡保留不删，并列出名称。"),
        QStringLiteral("N"));
    const QCommandLineOption scheduledRun(
        QStringLiteral("scheduled"),
        inUserLanguage("Record this run as the scheduled backup, for status and the failure "
                       "notice.",
                       "把这次运行记为定时备份，供 status 和失败提醒使用。"));
    const QCommandLineOption noCompress(
        QStringLiteral("no-compress"),
        inUserLanguage("Write the card uncompressed (the embedded server only; the setting "
                       "localdb/compress turns compression off for good).",
                       "写入不压缩的备份卡（仅限内置服务器；设置 localdb/compress "
                       "可以一直关闭压缩）。"));
    const QCommandLineOption lockWait(
        QStringLiteral("lock-wait"),
        inUserLanguage("How many seconds to wait while another program holds the database "
                       "locked before giving up (default: 600).",
                       "另一个程序锁住数据库时，最多等多少秒后放弃（默认：600）。"),
        QStringLiteral("SECONDS"));
    const QCommandLineOption keepFar(
        QStringLiteral("keep-far"),
        inUserLanguage("After the far copy, keep the newest N far copies checked good (N at "
                       "least 1) and remove the older good ones.",
                       "做完异地副本后，保留最新的 N 个检查完好的异地副本（N 至少为 1），删除更旧"
                       "的完好副本。"),
        QStringLiteral("N"));
    run.parser().addOption(keep);
    run.parser().addOption(keepFar);
    run.parser().addOption(lockWait);
    run.parser().addOption(scheduledRun);
    run.parser().addOption(noCompress);
    held.release();
    CardWritten written;
    const int code = [&]() -> int {
        if (!startNotRecorded.isEmpty()) {
            // Nobody would learn how the run ended.
            run.failed(startNotRecorded);
            return run.finish(kFailed);
        }
        if (const auto code = run.parseOptionsOnly()) {
            return *code;
        }
        BackupOptions options;
        const std::variant<QString, int> directoryGiven = run.givenDirectory(directory);
        if (const int* code = std::get_if<int>(&directoryGiven)) {
            return *code;
        }
        options.directory = std::get<QString>(directoryGiven);
        if (run.parser().isSet(keep)) {
            bool number = false;
            const int n = run.parser().value(keep).toInt(&number);
            if (!number || n < 1) {
                return run.badUsage(inUserLanguage("--keep needs a whole number of at least 1, "
                                                   "not '%1'",
                                                   "--keep 后面要给至少为 1 的整数，不能是 '%1'")
                                        .arg(run.parser().value(keep)));
            }
            options.keep = n;
        }
        if (run.parser().isSet(keepFar)) {
            bool number = false;
            const int n = run.parser().value(keepFar).toInt(&number);
            if (!number || n < 1) {
                return run.badUsage(
                    inUserLanguage("--keep-far needs a whole number of at least 1, not '%1'",
                                   "--keep-far 后面要给至少为 1 的整数，不能是 '%1'")
                        .arg(run.parser().value(keepFar)));
            }
            options.keepFar = n;
        }
        if (run.parser().isSet(lockWait)) {
            bool number = false;
            const int seconds = run.parser().value(lockWait).toInt(&number);
            if (!number || seconds < 1) {
                return run.badUsage(
                    inUserLanguage("--lock-wait needs a whole number of seconds of at least 1, "
                                   "not '%1'",
                                   "--lock-wait 后面要给至少为 1 的整数秒数，不能是 '%1'")
                        .arg(run.parser().value(lockWait)));
            }
            options.lockWaitSeconds = seconds;
        }
        options.scheduled = scheduled;
        startDataAccess(!run.parser().isSet(noCompress));
        int code = kFailed;
        try {
            code = backup(run, options, written);
        } catch (...) {
            code = run.failed(currentFailureText());
        }
        return run.finish(code);
    }();
    if (scheduled && startNotRecorded.isEmpty()) {
        record.ended = platform::localNow();
        record.exitCode = code;
        record.card = written.path;
        record.cardSize = written.size;
        record.problem = run.lastFailure();
        record.damagedCards = written.damaged;
        recordScheduledRun(run, record);
    }
    return code;
}

}  // namespace cli
