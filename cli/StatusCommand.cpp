// backup-disk status: whether the database has a recent card that restores, and how the last
// scheduled backup ended; for the administrator, a monitoring check and the failure notice.
#include "cli/CardPaths.h"
#include "cli/CommandRun.h"
#include "cli/CommandTarget.h"
#include "cli/Commands.h"
#include "cli/DesktopNotice.h"
#include "cli/HelpText.h"
#include "cli/JsonNames.h"
#include "cli/ScheduledDirectory.h"
#include "common/Failure.h"
#include "config/ScheduledRunRecord.h"
#include "core/BackupCards.h"
#include "core/CardListing.h"
#include "core/DataAccess.h"
#include "core/Texts.h"
#include "platform/Clock.h"
#include "platform/FileNames.h"
#include "platform/UserLanguage.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <cmath>

namespace cli {
namespace {

struct StatusOptions {
    QString directory;  // empty: the remembered one
    std::optional<double> maxAgeHours;
    bool json = false;
    bool notify = false;
};

// One card as status reports it.
struct CardState {
    QString path;
    qint64 size = 0;
    QDateTime modified;
    double ageHours = 0;
    std::optional<bool> intact;  // none: not checked
    QString problem;
};

// What status found; `ok` when an intact card is young enough.
struct Status {
    QString database;
    QString directory;
    QString directoryProblem;  // why no card could be looked at
    std::optional<CardState> newest;
    std::optional<CardState> newestIntact;
    std::optional<config::ScheduledRun> lastScheduledRun;
    bool ok = false;
};

QString timeText(const QDateTime& time) {
    return time.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
}

QString withOffset(const QDateTime& local) {
    return local.toOffsetFromUtc(local.offsetFromUtc()).toString(Qt::ISODate);
}

QString ageText(double hours) {
    const qint64 minutes = qint64(std::floor(std::max(hours, 0.0) * 60));
    if (minutes < 60) {
        return inUserLanguage("%1 minutes ago", "%1 分钟前").arg(minutes);
    }
    if (minutes < 48 * 60) {
        return inUserLanguage("%1 hours %2 minutes ago", "%1 小时 %2 分钟前")
            .arg(minutes / 60)
            .arg(minutes % 60);
    }
    return inUserLanguage("%1 days %2 hours ago", "%1 天 %2 小时前")
        .arg(minutes / (24 * 60))
        .arg(minutes / 60 % 24);
}

// Looks at the cards from the newest down and checks them until one passes; cards older than
// the age asked for are not checked, as they could not make the status good.
Status findStatus(const CommandRun& run, const StatusOptions& options) {
    Status status;
    status.lastScheduledRun = config::readScheduledRun();
    const auto target = readTarget(run);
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
    try {
        status.directory = existingDirectory(given);
        const auto cards = cards::listCards(status.directory, status.database);
        const QDateTime now = platform::localNow();
        CardCheck check(*target);
        for (auto card = cards.rbegin(); card != cards.rend(); ++card) {
            CardState state{
                cards::cardPath(status.directory, card->name), card->size, card->modified,
                double(card->modified.msecsTo(now)) / 3.6e6,   {},         {}};
            const bool youngEnough = !options.maxAgeHours || state.ageHours <= *options.maxAgeHours;
            if (youngEnough) {
                run.progress(
                    inUserLanguage("Checking the card %1 ...", "检查备份卡 %1 ……").arg(state.path));
                try {
                    check(state.path);
                    state.intact = true;
                } catch (...) {
                    state.intact = false;
                    state.problem = currentFailureText();
                }
            }
            if (!status.newest) {
                status.newest = state;
            }
            if (state.intact == true) {
                status.newestIntact = state;
                status.ok = true;
                break;
            }
            if (CommandRun::stopRequested()) {
                break;
            }
        }
    } catch (...) {
        status.directoryProblem = currentFailureText();
    }
    return status;
}

QString cardLine(const CardState& card) {
    QString line = inUserLanguage("%1, %2, modified %3 (%4)", "%1，%2，修改于 %3（%4）")
                       .arg(card.path, texts::readableSize(card.size, platform::userLanguage()),
                            timeText(card.modified), ageText(card.ageHours));
    if (card.intact == true) {
        line += inUserLanguage(": passed its check", "：检查通过");
    } else if (card.intact == false) {
        line += inUserLanguage(": did not pass its check: ", "：没有通过检查：") + card.problem;
    }
    return line;
}

QString scheduledRunLine(const std::optional<config::ScheduledRun>& run) {
    if (!run) {
        return inUserLanguage("Last scheduled backup: none recorded", "上次定时备份：没有记录");
    }
    if (!run->started.isValid()) {
        return inUserLanguage("Last scheduled backup: ", "上次定时备份：") + run->problem;
    }
    QString line = inUserLanguage("Last scheduled backup: started %1", "上次定时备份：%1 开始")
                       .arg(timeText(run->started));
    if (!run->ended) {
        return line + inUserLanguage(", never ended (stopped, or still running)",
                                     "，没有结束（被中止，或仍在运行）");
    }
    line += inUserLanguage(", ended %1", "，%1 结束").arg(timeText(*run->ended));
    if (run->succeeded()) {
        line += inUserLanguage(": succeeded", "：成功");
        if (!run->card.isEmpty()) {
            line += inUserLanguage(", backup card ", "，备份卡 ") + run->card;
        }
        return line;
    }
    line += inUserLanguage(": failed (exit code %1)", "：失败（退出码 %1）").arg(run->exitCode);
    if (!run->problem.isEmpty()) {
        line += inUserLanguage(": ", "：") + run->problem;
    }
    return line;
}

QString verdictLine(const Status& status, const StatusOptions& options) {
    if (status.ok) {
        return inUserLanguage("Status: good", "状态：正常");
    }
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
    QJsonObject object{
        {QStringLiteral("path"), platform::readableName(card->path)},
        {QStringLiteral("size"), card->size},
        {QStringLiteral("modified"), withOffset(card->modified)},
        {QStringLiteral("age_hours"), std::round(card->ageHours * 100) / 100},
        {QStringLiteral("intact"), card->intact ? QJsonValue(*card->intact) : QJsonValue::Null}};
    insertName(object, QStringLiteral("path"), card->path);
    insertName(object, QStringLiteral("problem"), card->problem);
    return object;
}

QJsonValue scheduledRunJson(const std::optional<config::ScheduledRun>& run) {
    if (!run) {
        return QJsonValue::Null;
    }
    const QString outcome = !run->ended        ? QStringLiteral("unfinished")
                            : run->succeeded() ? QStringLiteral("succeeded")
                                               : QStringLiteral("failed");
    QJsonObject object{{QStringLiteral("outcome"), outcome}};
    if (run->started.isValid()) {
        object.insert(QStringLiteral("started"), withOffset(run->started));
    }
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

QString statusJson(const Status& status, const StatusOptions& options) {
    QJsonObject object{
        {QStringLiteral("database"), status.database},
        {QStringLiteral("directory"), platform::readableName(status.directory)},
        {QStringLiteral("max_age_hours"),
         options.maxAgeHours ? QJsonValue(*options.maxAgeHours) : QJsonValue::Null},
        {QStringLiteral("newest_card"), cardJson(status.newest)},
        {QStringLiteral("newest_intact_card"), cardJson(status.newestIntact)},
        {QStringLiteral("last_scheduled_run"), scheduledRunJson(status.lastScheduledRun)},
        {QStringLiteral("ok"), status.ok}};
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
    if (status.newestIntact && status.newestIntact->path != status.newest->path) {
        run.print(inUserLanguage("Newest good backup card: ", "最新完好的备份卡：") +
                  cardLine(*status.newestIntact));
    }
    run.print(scheduledDirectoryLine());
    run.print(scheduledRunLine(status.lastScheduledRun));
    run.print(verdictLine(status, options));
}

// The desktop hears of a scheduled run that did not succeed, and of a database left without a
// recent card that restores.
void notifyWhenWrong(const CommandRun& run, const Status& status, const StatusOptions& options) {
    const auto& last = status.lastScheduledRun;
    const bool runWentWrong = last && !last->succeeded();
    if (status.ok && !runWentWrong) {
        return;
    }
    const QString database =
        status.database.isEmpty() ? inUserLanguage("(unknown)", "（未知）") : status.database;
    const QString summary =
        runWentWrong ? inUserLanguage(
                           "The scheduled backup of the database \"%1\" did not "
                           "succeed",
                           "数据库【%1】的定时备份没有成功")
                           .arg(database)
                     : inUserLanguage("The database \"%1\" has no recent backup that restores",
                                      "数据库【%1】没有可用的新备份")
                           .arg(database);
    QStringList body;
    if (runWentWrong) {
        body += scheduledRunLine(last);
    }
    body += status.newestIntact
                ? inUserLanguage("Newest good backup card: ", "最新完好的备份卡：") +
                      cardLine(*status.newestIntact)
                : verdictLine(status, options);
    body += inUserLanguage("More: backup-disk status", "详情：backup-disk status");
    QString why;
    if (!showDesktopNotice(summary, body.join(u'\n'), why)) {
        run.failed(why);
    }
}

}  // namespace

int runStatus(int argc, char** argv) {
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
    run.parser().addOptions({maxAge, json, notify});
    if (const auto code = run.parseOptionsOnly()) {
        return *code;
    }
    StatusOptions options;
    const std::variant<QString, int> directoryGiven = run.givenDirectory(directory);
    if (const int* code = std::get_if<int>(&directoryGiven)) {
        return *code;
    }
    options.directory = std::get<QString>(directoryGiven);
    if (run.parser().isSet(maxAge)) {
        bool number = false;
        const double hours = run.parser().value(maxAge).toDouble(&number);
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

    core::startDataAccess();
    const Status status = findStatus(run, options);
    if (options.json) {
        run.print(statusJson(status, options));
    } else {
        printText(run, status, options);
    }
    if (options.notify) {
        notifyWhenWrong(run, status, options);
    }
    return run.finish(status.ok ? kDone : kFailed);
}

}  // namespace cli
