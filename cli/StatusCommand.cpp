// backup-disk status: whether the database has a recent card that restores, and how the last
// scheduled backup ended; for the administrator, a monitoring check and the failure notice.
#include "cli/CardPaths.h"
#include "cli/CommandRun.h"
#include "cli/CommandTarget.h"
#include "cli/Commands.h"
#include "cli/DesktopNotice.h"
#include "cli/FailureMail.h"
#include "cli/HelpText.h"
#include "cli/JsonNames.h"
#include "cli/NoticeShown.h"
#include "cli/ScheduledDirectory.h"
#include "cli/ScheduledRunOutcome.h"
#include "cli/StaleParts.h"
#include "common/Failure.h"
#include "config/ScheduledRunRecord.h"
#include "core/BackupCards.h"
#include "core/CardListing.h"
#include "checkedcards/CheckedCards.h"
#include "core/Texts.h"
#include "dataaccess/Providers.h"
#include "platform/Clock.h"
#include "platform/FileNames.h"
#include "platform/UserLanguage.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <cmath>

namespace cli {
namespace {

// Filled once by runStatus from the command line, then handed on as const to the search, the
// output and the notices.
struct StatusOptions {
    QString directory;  // empty: the remembered one
    // None means that a card of any age will do; a limit given is finite and above 0.
    std::optional<double> maxAgeHours;
    bool json = false;
    bool notify = false;
    bool mail = false;     // the failure by mail too, where the machine sends mail
    bool atLogin = false;  // only the notice, and only when one is due
};

// One card as status reports it.
struct CardState {
    QString path;
    qint64 size = 0;
    QDateTime modified;
    // Counted from the card's modification time, so it is negative for a card dated in the future.
    double ageHours = 0;
    std::optional<bool> intact;  // none: not checked
    // Filled only when intact is false.
    QString problem;
};

// What status found; `ok` when an intact card is young enough.
struct Status {
    QString database;
    QString directory;
    QString directoryProblem;  // why no card could be looked at
    // The first card looked at, whatever its check said, so that the user sees a bad newest card
    // as well.
    std::optional<CardState> newest;
    // May be the same card as newest; when it is set, newest is set too.
    std::optional<CardState> newestIntact;
    std::optional<config::ScheduledRun> lastScheduledRun;
    // Worked out from lastScheduledRun by outcomeOf. It is None exactly when there is no record,
    // so the other outcomes allow that record to be dereferenced.
    RunOutcome lastRunOutcome = RunOutcome::None;
    StaleParts staleParts;
    bool ok = false;  // a good card, young enough
};

// The exit code and the verdict's word: the cards first, then how the last scheduled run ended.
int exitCodeOf(const Status& status) {
    // Without a good card the result is a failure even if the last run reports success: the card
    // may have been removed or damaged since.
    if (!status.ok) {
        return kFailed;
    }
    switch (status.lastRunOutcome) {
        case RunOutcome::Failed:
        case RunOutcome::Unfinished:
        case RunOutcome::Unreadable:
            return kFailed;
        case RunOutcome::CardsDamaged:
            return kDoneOlderCardsDamaged;
        // No record, a run still going and a success all leave the verdict to the cards.
        default:
            return kDone;
    }
}

QString timeText(const QDateTime& time) {
    return time.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
}

// A local QDateTime prints in ISO form without an offset; converting it to its own offset keeps
// the moment and makes the text end in, say, +08:00.
QString withOffset(const QDateTime& local) {
    return local.toOffsetFromUtc(local.offsetFromUtc()).toString(Qt::ISODate);
}

QString ageText(double hours) {
    // Rounded down to whole minutes, and a card dated in the future counts as 0 minutes old.
    const qint64 minutes = qint64(std::floor(std::max(hours, 0.0) * 60));
    if (minutes < 60) {
        return inUserLanguage("%1 minutes ago", "%1 分钟前").arg(minutes);
    }
    // Hours are used up to two days: 2879 minutes read as 47 hours 59 minutes, 2880 as 2 days 0
    // hours.
    if (minutes < 48 * 60) {
        return inUserLanguage("%1 hours %2 minutes ago", "%1 小时 %2 分钟前")
            .arg(minutes / 60)
            .arg(minutes % 60);
    }
    // 3000 minutes are 2 days, and 3000 / 60 % 24 = 50 % 24 = 2 hours.
    return inUserLanguage("%1 days %2 hours ago", "%1 天 %2 小时前")
        .arg(minutes / (24 * 60))
        .arg(minutes / 60 % 24);
}

// Looks at the cards from the newest down and checks them until one passes; cards older than
// the age asked for are not checked, as they could not make the status good. A card the
// checked-card record vouches for passes unread.
Status findStatus(const CommandRun& run, const StatusOptions& options) {
    Status status;
    // Read before anything that can fail, so that the last run is reported even when the target or
    // the directory cannot be found.
    status.lastScheduledRun = config::readScheduledRun();
    status.lastRunOutcome = outcomeOf(status.lastScheduledRun);
    const auto target = readTarget(run);
    // The reason is kept in the status instead of ending the command, so that text, JSON and
    // notices can still tell it; ok stays false.
    if (!target) {
        status.directoryProblem = run.lastFailure();
        return status;
    }
    status.database = target->databaseName;
    const QString given = directoryFor(options.directory, status.database);
    if (given.isEmpty()) {
        status.directoryProblem =
            texts::noDirectoryRemembered(status.database, platform::userLanguage());
        return status;
    }
    // Whatever throws outside the check of a single card, such as a missing directory, becomes the
    // directory's problem, and what was found until then is kept.
    try {
        status.directory = existingDirectory(given);
        const auto cards = cards::listCards(status.directory, status.database);
        status.staleParts = findStaleParts(status.directory, status.database);
        // Taken once, so that the ages of all cards are measured from the same moment, however
        // long the checks last.
        const QDateTime now = platform::localNow();
        ServerVerify serverVerify(*target);
        checkedcards::CheckedCards checked(dataaccess::embeddedInstance(target->serverName).has_value());
        // The list runs from oldest to newest, hence the reverse walk.
        for (auto card = cards.rbegin(); card != cards.rend(); ++card) {
            // The difference is in milliseconds, 3.6e6 to the hour: 5,400,000 ms give an age of
            // 1.5. The last two fields start as not checked and without a problem.
            CardState state{
                cards::cardPath(status.directory, card->name), card->size, card->modified,
                double(card->modified.msecsTo(now)) / 3.6e6,   {},         {}};
            // The limit itself still passes: with --max-age 26 a card of 26.0 hours is checked,
            // one of 26.1 is not.
            const bool youngEnough = !options.maxAgeHours || state.ageHours <= *options.maxAgeHours;
            if (youngEnough) {
                if (checked.vouchesFor(state.path)) {
                    state.intact = true;
                } else {
                    run.progress(inUserLanguage("Checking the card %1 ...", "检查备份卡 %1 ……")
                                     .arg(state.path));
                    // A failed check is caught for this card alone, so that the walk goes on to
                    // the next older one, which may be good.
                    try {
                        // The callback refers to the one serverVerify made before the loop, which
                        // therefore has to outlive every check.
                        checked.checkWhole(state.path, [&serverVerify](const QString& path) {
                            serverVerify(path);
                        });
                        state.intact = true;
                    } catch (...) {
                        state.intact = false;
                        state.problem = currentFailureText();
                    }
                }
            }
            // Copied after the check, so that newest carries its result; set on the first round
            // only.
            if (!status.newest) {
                status.newest = state;
            }
            // An unchecked card holds no value, which does not equal true, so a card over the age
            // limit can never make the status good.
            if (state.intact == true) {
                status.newestIntact = state;
                status.ok = true;
                break;
            }
            // Asked after each card, so a stop ends the walk with what was found so far and no
            // further card is begun.
            if (CommandRun::stopRequested()) {
                break;
            }
        }
        // Reached after a break as well, so the checks made before a stop are recorded too.
        checked.save();
    } catch (...) {
        status.directoryProblem = currentFailureText();
    }
    return status;
}

QString cardLine(const CardState& card) {
    // All four values go in with one arg() call, which fills the places in a single pass: a "%2"
    // inside a file name stays as it is.
    QString line = inUserLanguage("%1, %2, modified %3 (%4)", "%1，%2，修改于 %3（%4）")
                       .arg(card.path, texts::readableSize(card.size, platform::userLanguage()),
                            timeText(card.modified), ageText(card.ageHours));
    // A card that was not checked matches neither branch and gets no word on its check, so that
    // the line does not claim a result.
    if (card.intact == true) {
        line += inUserLanguage(": passed its check", "：检查通过");
    } else if (card.intact == false) {
        line += inUserLanguage(": did not pass its check: ", "：没有通过检查：") + card.problem;
    }
    return line;
}

QString scheduledRunLine(const std::optional<config::ScheduledRun>& run) {
    // Asked again here and not taken from the status, as the function gets just the record.
    const RunOutcome outcome = outcomeOf(run);
    if (!run) {
        return inUserLanguage("Last scheduled backup: none recorded", "上次定时备份：没有记录");
    }
    // Without a valid start none of the other fields is told, only the reason the record could not
    // be read.
    if (!run->started.isValid()) {
        return inUserLanguage("Last scheduled backup: ", "上次定时备份：") + run->problem;
    }
    QString line = inUserLanguage("Last scheduled backup: started %1", "上次定时备份：%1 开始")
                       .arg(timeText(run->started));
    if (outcome == RunOutcome::Running) {
        return line + inUserLanguage(", still running (process %1)", "，仍在运行（进程 %1）")
                          .arg(run->pid);
    }
    // Running was dealt with above, so here the process is gone or unknown. Only a recorded
    // process id allows saying that it is gone; without one the line leaves both possibilities
    // open.
    if (!run->ended) {
        return line + (run->pid > 0 ? inUserLanguage(", never ended (process %1 is gone: stopped)",
                                                     "，没有结束（进程 %1 已不在：被中止）")
                                          .arg(run->pid)
                                    : inUserLanguage(", never ended (stopped, or still running)",
                                                     "，没有结束（被中止，或仍在运行）"));
    }
    line += inUserLanguage(", ended %1", "，%1 结束").arg(timeText(*run->ended));
    // Damaged older cards do not make the run a failure: its own card was written, so it reads as
    // succeeded, with the damaged ones named after it.
    if (outcome == RunOutcome::Succeeded || outcome == RunOutcome::CardsDamaged) {
        line += inUserLanguage(": succeeded", "：成功");
        if (!run->card.isEmpty()) {
            line += inUserLanguage(", backup card ", "，备份卡 ") + run->card;
        }
        if (outcome == RunOutcome::CardsDamaged) {
            // The choice between one and several matters to the English text only; both share the
            // one Chinese wording.
            line += inUserLanguage(run->damagedCards.size() == 1
                                       ? "; but %1 older backup card did not pass its check: %2"
                                       : "; but %1 older backup cards did not pass their check: %2",
                                   "；但有 %1 张旧备份卡没有通过检查：%2")
                        .arg(run->damagedCards.size())
                        .arg(run->damagedCards.join(inUserLanguage(", ", "、")));
        }
        return line;
    }
    line += inUserLanguage(": failed (exit code %1)", "：失败（退出码 %1）").arg(run->exitCode);
    if (!run->problem.isEmpty()) {
        line += inUserLanguage(": ", "：") + run->problem;
    }
    return line;
}

// Follows the same order as exitCodeOf, cards first and then the run, so that the words and the
// exit code agree. A change to one of them needs the same change in the other.
QString verdictLine(const Status& status, const StatusOptions& options) {
    if (status.ok) {
        switch (status.lastRunOutcome) {
            case RunOutcome::Failed:
                return inUserLanguage("Status: wrong: the last scheduled backup did not succeed",
                                      "状态：异常：上次定时备份没有成功");
            case RunOutcome::Unfinished:
                return inUserLanguage("Status: wrong: the last scheduled backup did not end",
                                      "状态：异常：上次定时备份没有结束");
            case RunOutcome::Unreadable:
                // Unreadable comes only from a record that exists, so it can be dereferenced.
                return inUserLanguage("Status: wrong: ", "状态：异常：") +
                       status.lastScheduledRun->problem;
            case RunOutcome::CardsDamaged:
                return inUserLanguage(
                    "Status: warning: older backup cards did not pass their check; look at "
                    "them, then remove or move them",
                    "状态：警告：有旧备份卡没有通过检查，请查看后删除或移走");
            default:
                return inUserLanguage("Status: good", "状态：正常");
        }
    }
    // From here on no good card was found, and the reasons go from the most basic to the
    // narrowest: no look at the cards, no card at all, none good within the limit, none good.
    if (!status.directoryProblem.isEmpty()) {
        return inUserLanguage("Status: wrong: ", "状态：异常：") + status.directoryProblem;
    }
    if (!status.newest) {
        return inUserLanguage("Status: wrong: no backup card", "状态：异常：没有备份卡");
    }
    if (options.maxAgeHours) {
        return inUserLanguage(
                   "Status: wrong: no backup card of the last %1 hours passed its "
                   "check",
                   "状态：异常：没有 %1 小时内检查通过的备份卡")
            .arg(*options.maxAgeHours);
    }
    return inUserLanguage("Status: wrong: no backup card passed its check",
                          "状态：异常：没有检查通过的备份卡");
}

QJsonValue cardJson(const std::optional<CardState>& card) {
    if (!card) {
        return QJsonValue::Null;
    }
    // The age is rounded to two decimals: 26.3456 becomes 2634.56, then 2635, then 26.35. An
    // unchecked card has null for intact, which a reader must keep apart from false.
    QJsonObject object{
        {QStringLiteral("path"), platform::readableName(card->path)},
        {QStringLiteral("size"), card->size},
        {QStringLiteral("modified"), withOffset(card->modified)},
        {QStringLiteral("age_hours"), std::round(card->ageHours * 100) / 100},
        {QStringLiteral("intact"), card->intact ? QJsonValue(*card->intact) : QJsonValue::Null}};
    // Writes "path" again with the same readable text and adds "path_bytes" where the name is not
    // UTF-8.
    insertName(object, QStringLiteral("path"), card->path);
    // Left out when there is no problem, as insertName skips an empty text.
    insertName(object, QStringLiteral("problem"), card->problem);
    return object;
}

// Null stands for no record at all; a record that cannot be read still gives an object, with its
// outcome and problem. Other members appear only where the record has a value for them.
QJsonValue scheduledRunJson(const std::optional<config::ScheduledRun>& run) {
    if (!run) {
        return QJsonValue::Null;
    }
    QJsonObject object{{QStringLiteral("outcome"), outcomeName(outcomeOf(run))}};
    if (run->pid > 0) {
        object.insert(QStringLiteral("pid"), run->pid);
    }
    if (!run->damagedCards.isEmpty()) {
        object.insert(QStringLiteral("damaged_cards"),
                      QJsonArray::fromStringList(run->damagedCards));
    }
    if (run->started.isValid()) {
        object.insert(QStringLiteral("started"), withOffset(run->started));
    }
    // The exit code goes in only together with the end, since a run that has not ended has none to
    // report.
    if (run->ended) {
        object.insert(QStringLiteral("ended"), withOffset(*run->ended));
        object.insert(QStringLiteral("exit_code"), run->exitCode);
    }
    if (!run->card.isEmpty()) {
        insertName(object, QStringLiteral("card"), run->card);
        object.insert(QStringLiteral("card_size"), run->cardSize);
    }
    insertName(object, QStringLiteral("problem"), run->problem);
    return object;
}

// The member "ok" is stricter than status.ok: it is true only when the exit code is kDone, so a
// good card after a failed run, or with damaged older cards, gives false.
QString statusJson(const Status& status, const StatusOptions& options) {
    QJsonObject object{
        {QStringLiteral("database"), status.database},
        {QStringLiteral("directory"), platform::readableName(status.directory)},
        {QStringLiteral("max_age_hours"),
         options.maxAgeHours ? QJsonValue(*options.maxAgeHours) : QJsonValue::Null},
        {QStringLiteral("newest_card"), cardJson(status.newest)},
        {QStringLiteral("newest_intact_card"), cardJson(status.newestIntact)},
        {QStringLiteral("last_scheduled_run"), scheduledRunJson(status.lastScheduledRun)},
        {QStringLiteral("ok"), exitCodeOf(status) == kDone}};
    // The member is missing, not zero, when nothing was left behind.
    if (!status.staleParts.empty()) {
        object.insert(QStringLiteral("stale_part_files"),
                      QJsonObject{{QStringLiteral("count"), qint64(status.staleParts.size())},
                                  {QStringLiteral("bytes"), status.staleParts.bytes()}});
    }
    // Adds the escaped form where it is needed; when no directory was found this does nothing and
    // the value set above stays.
    insertName(object, QStringLiteral("directory"), status.directory);
    insertName(object, QStringLiteral("problem"), status.directoryProblem);
    insertScheduledDirectory(object);
    return QString::fromUtf8(QJsonDocument(object).toJson(QJsonDocument::Compact));
}

void printText(const CommandRun& run, const Status& status, const StatusOptions& options) {
    if (!status.database.isEmpty()) {
        run.print(inUserLanguage("Database: ", "数据库：") + status.database);
    }
    if (!status.directory.isEmpty()) {
        run.print(inUserLanguage("Backup directory: ", "备份目录：") + status.directory);
    }
    if (status.newest) {
        run.print(inUserLanguage("Newest backup card: ", "最新备份卡：") +
                  cardLine(*status.newest));
    }
    // The second card line appears only when it tells something new. newest can be dereferenced
    // here, as the search sets it no later than newestIntact.
    if (status.newestIntact && status.newestIntact->path != status.newest->path) {
        run.print(inUserLanguage("Newest good backup card: ", "最新完好的备份卡：") +
                  cardLine(*status.newestIntact));
    }
    if (!status.staleParts.empty()) {
        run.print(stalePartsLine(status.staleParts));
    }
    run.print(scheduledDirectoryLine());
    run.print(scheduledRunLine(status.lastScheduledRun));
    run.print(verdictLine(status, options));
}

// Title of the desktop notice and subject matter of the mail. Both callers have made sure before
// that the outcome is one that went wrong.
QString noticeSummary(const Status& status) {
    // The database is unknown when the target could not be read, and the notice must still go out.
    const QString database =
        status.database.isEmpty() ? inUserLanguage("(unknown)", "（未知）") : status.database;
    switch (status.lastRunOutcome) {
        case RunOutcome::CardsDamaged:
            return inUserLanguage(
                       "The database \"%1\" was backed up, but older backup cards did "
                       "not pass their check",
                       "数据库【%1】已备份，但有旧备份卡没有通过检查")
                .arg(database);
        case RunOutcome::Unfinished:
            return inUserLanguage("The scheduled backup of the database \"%1\" did not finish",
                                  "数据库【%1】的定时备份没有做完")
                .arg(database);
        // Reached for a failed run and for a record that cannot be read.
        default:
            return inUserLanguage("The scheduled backup of the database \"%1\" did not succeed",
                                  "数据库【%1】的定时备份没有成功")
                .arg(database);
    }
}

// Tells how the run ended, then what matters next: for damaged older cards, what to do with them;
// otherwise the newest good card to fall back on, or the verdict when there is none.
QString noticeBody(const Status& status, const StatusOptions& options) {
    QStringList body;
    body += scheduledRunLine(status.lastScheduledRun);
    if (status.lastRunOutcome == RunOutcome::CardsDamaged) {
        body += inUserLanguage(
            "Check these older cards again with backup-disk verify; once sure they are of no "
            "use, remove or move them.",
            "请用 backup-disk verify 再查一次这些旧备份卡；确认没有用处后，"
            "把它们删除或移走。");
    } else {
        body += status.newestIntact
                    ? inUserLanguage("Newest good backup card: ", "最新完好的备份卡：") +
                          cardLine(*status.newestIntact)
                    : verdictLine(status, options);
    }
    body += inUserLanguage("More: backup-disk status", "详情：backup-disk status");
    return body.join(u'\n');
}

// The desktop hears once of a scheduled run that went wrong: from the failure unit at once, or,
// when no desktop could show it then, at the next login. Returns whether the session bus kept
// silent.
bool notifyWhenWrong(const CommandRun& run, const Status& status, const StatusOptions& options) {
    const auto& last = status.lastScheduledRun;
    // The order matters: an outcome that went wrong implies a record, and only then may last be
    // dereferenced.
    if (!wentWrong(status.lastRunOutcome) || noticeShownFor(*last)) {
        return false;
    }
    QString why;
    const NoticeResult result =
        showDesktopNotice(noticeSummary(status), noticeBody(status, options), why);
    // The mark is written only after the notice was really shown, so one that failed comes up
    // again at the next login. Either failure leaves its reason in why and is reported here,
    // without changing the exit code.
    if (result != NoticeResult::Shown || !markNoticeShown(*last, why)) {
        run.failed(why);
    }
    return result == NoticeResult::BusSilent;
}

// The mail goes each time the failure unit runs, which is once a failure.
void mailWhenWrong(const CommandRun& run, const Status& status, const StatusOptions& options) {
    // Unlike the desktop notice this asks for no mark of an earlier showing, so each call for a
    // run that went wrong mails again.
    if (!wentWrong(status.lastRunOutcome)) {
        return;
    }
    QString why;
    switch (mailFailure(noticeSummary(status), noticeBody(status, options), why)) {
        case MailResult::Sent:
            run.print(inUserLanguage("Mail sent: ", "已寄出邮件：") + noticeSummary(status));
            break;
        case MailResult::NoMailer:
            // A machine that sends no mail has the desktop's notice only.
            break;
        case MailResult::Failed:
            run.failed(why);
            break;
    }
}

}  // namespace

// Reads and checks the options, looks at the cards once, and feeds that single result to the
// output, the mail, the notice and the exit code in turn. Data access starts only after the
// options have proved usable and, at a login, a notice has proved due.
int runStatus(int argc, char** argv, StartDataAccess startDataAccess) {
    CommandRun run(
        argc, argv, "status",
        inUserLanguage("Tells the newest backup card of the target database, its age "
                       "and size and whether it passes its check, and how the last "
                       "scheduled backup ended. Exits 1 when no card that passes its "
                       "check is younger than --max-age (or when there is none), as "
                       "a monitoring check does.",
                       "显示目标数据库最新的备份卡、它的时间和大小、是否通过检查，以及上次"
                       "定时备份的结果。没有比 --max-age 更新的、检查通过的备份卡时（没给 "
                       "--max-age 时：一张也没有时）退出码为 1，可用作监控检查。"));
    const QCommandLineOption directory = run.addDirectoryOption(
        inUserLanguage("Directory of the cards (default: the directory of the last backup).",
                       "备份卡所在目录（默认：上次备份的目录）。"));
    const QCommandLineOption maxAge(
        QStringLiteral("max-age"),
        inUserLanguage("The age in hours a card that passes its check must not exceed.",
                       "检查通过的备份卡最多可以是多少小时以前的。"),
        QStringLiteral("HOURS"));
    const QCommandLineOption json(
        QStringLiteral("json"),
        inUserLanguage("Print the status as one JSON object.", "以一个 JSON 对象输出状态。"));
    const QCommandLineOption notify(
        QStringLiteral("notify"),
        inUserLanguage("Also show a desktop notice when the last scheduled backup did not "
                       "succeed or no card is good enough.",
                       "上次定时备份没有成功、或没有合格的备份卡时，另外在桌面上提醒。"));
    const QCommandLineOption mail(
        QStringLiteral("mail"),
        inUserLanguage("Also mail the failure of the last scheduled backup, where this machine "
                       "sends mail (to notice/mail in the settings, else the user's mailbox).",
                       "上次定时备份没有成功时，另外发邮件（本机能发邮件时；寄给设置中的 "
                       "notice/mail，否则寄到用户自己的邮箱）。"));
    const QCommandLineOption atLogin(
        QStringLiteral("at-login"),
        inUserLanguage("With --notify: only the notice, when the last scheduled backup went "
                       "wrong and no notice has shown it yet; nothing else is checked or "
                       "printed.",
                       "与 --notify 一起用：只在上次定时备份出了问题、又还没有提醒过时发出提醒；"
                       "不检查别的，也不输出。"));
    run.parser().addOptions({maxAge, json, notify, mail, atLogin});
    if (const auto code = run.parseOptionsOnly()) {
        return *code;
    }
    StatusOptions options;
    const std::variant<QString, int> directoryGiven = run.givenDirectory(directory);
    // Holds an exit code when the directory option was refused; otherwise the text, which may be
    // empty and then means the remembered directory.
    if (const int* code = std::get_if<int>(&directoryGiven)) {
        return *code;
    }
    options.directory = std::get<QString>(directoryGiven);
    if (run.parser().isSet(maxAge)) {
        bool number = false;
        const double hours = run.parser().value(maxAge).toDouble(&number);
        // Written as not above 0 so that NaN is refused too, since every comparison with it is
        // false; the last test refuses an infinite number.
        if (!number || !(hours > 0) || !std::isfinite(hours)) {
            return run.badUsage(
                inUserLanguage("--max-age needs a number of hours above 0, not '%1'",
                               "--max-age 后面要给大于 0 的小时数，不能是 '%1'")
                    .arg(run.parser().value(maxAge)));
        }
        options.maxAgeHours = hours;
    }
    options.json = run.parser().isSet(json);
    options.notify = run.parser().isSet(notify);
    options.mail = run.parser().isSet(mail);
    options.atLogin = run.parser().isSet(atLogin);
    // At a login the record alone decides whether to go on; the cards are looked at only when a
    // notice is due.
    if (options.atLogin) {
        if (!options.notify) {
            return run.badUsage(QStringLiteral("--at-login goes with --notify"));
        }
        // Every login runs it: a notice not due costs no card check.
        const auto last = config::readScheduledRun();
        // Ends well both when nothing went wrong and when the failure was already shown; the
        // record exists wherever the second test is reached.
        if (!wentWrong(outcomeOf(last)) || noticeShownFor(*last)) {
            return run.finish(kDone);
        }
    }

    startDataAccess(true);
    const Status status = findStatus(run, options);
    // At a login nobody reads the output.
    if (!options.atLogin) {
        if (options.json) {
            run.print(statusJson(status, options));
        } else {
            printText(run, status, options);
        }
    }
    // Mail goes before the desktop notice, so a session bus that does not answer cannot hold it
    // back.
    if (options.mail) {
        mailWhenWrong(run, status, options);
    }
    // Without --notify the call is skipped and the bus counts as not silent.
    const bool busSilent = options.notify && notifyWhenWrong(run, status, options);
    // A login run ends with kDone whatever was found, since its result is the notice; otherwise
    // the exit code carries the verdict.
    const int code = run.finish(options.atLogin ? kDone : exitCodeOf(status));
    // Done last, after the output, the mail and finish(), because this way of ending takes the
    // final exit code.
    if (busSilent) {
        endWithoutWaitingForTheBus(code);
    }
    return code;
}

}  // namespace cli
