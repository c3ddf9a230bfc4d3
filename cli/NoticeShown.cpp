/*
 * Remembers in one small file which scheduled run was last shown to the user. A run is known by
 * its start time and process id together; marking writes that pair, and asking compares the file
 * with the pair built afresh, so a newer run no longer matches and counts as not shown.
 */
#include "cli/NoticeShown.h"

#include "cli/HelpText.h"
#include "platform/Paths.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

namespace cli {
namespace {

QString markPath() {
    return platform::joinPath(platform::stateHome(), QStringLiteral("backup-disk/notice-shown"));
}

QByteArray markOf(const config::ScheduledRun& run) {
    return run.started.toUTC().toString(Qt::ISODateWithMs).toUtf8() + ' ' +
           QByteArray::number(run.pid) + '\n';
}

}  // namespace

bool noticeShownFor(const config::ScheduledRun& run) {
    QFile file(markPath());
    // No mark, or one that cannot be read, counts as not shown: a repeated notice is preferred to
    // a missed one.
    if (!QFileInfo(file).isFile() || !file.open(QIODevice::ReadOnly)) {
        return false;
    }
    return file.read(256) == markOf(run);
}

bool markNoticeShown(const config::ScheduledRun& run, QString& why) {
    const QString path = markPath();
    QDir().mkpath(QFileInfo(path).absolutePath());
    // QSaveFile replaces the mark only at commit(), so a failed write leaves the former one whole.
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(markOf(run)) < 0 || !file.commit()) {
        why = inUserLanguage("Cannot note that the notice was shown: %1 (%2)",
                             "无法记下提醒已发出：%1（%2）")
                  .arg(path, file.errorString());
        return false;
    }
    return true;
}

}  // namespace cli
