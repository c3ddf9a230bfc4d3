/*
 * Turns the record of the last scheduled backup into one outcome, from which the exit code, the
 * texts and the notices are chosen. The record alone cannot tell a running backup from a killed
 * one, so for a run without an end the process table is asked as well.
 */
#include "cli/ScheduledRunOutcome.h"

#include "cli/CommandRun.h"

#include <QByteArrayList>
#include <QFile>

namespace cli {

bool scheduledBackupRunning(qint64 pid) {
    if (pid <= 0) {
        return false;
    }
    QFile commandLine(QStringLiteral("/proc/%1/cmdline").arg(pid));
    if (!commandLine.open(QIODevice::ReadOnly)) {
        return false;
    }
    // The arguments in /proc are each ended by a NUL, and whole arguments are compared: a path
    // that merely contains "backup" does not count.
    const QByteArrayList arguments = commandLine.readAll().split('\0');
    return arguments.size() > 2 && arguments.contains("backup") &&
           arguments.contains("--scheduled");
}

RunOutcome outcomeOf(const std::optional<config::ScheduledRun>& run) {
    if (!run) {
        return RunOutcome::None;
    }
    if (!run->started.isValid()) {
        return RunOutcome::Unreadable;
    }
    // The exit code means something only once the run has ended, so this test comes before those
    // on the code.
    if (!run->ended) {
        return scheduledBackupRunning(run->pid) ? RunOutcome::Running : RunOutcome::Unfinished;
    }
    if (run->exitCode == kDone) {
        return RunOutcome::Succeeded;
    }
    // Any code other than these two counts as a failure, including ones added later.
    return run->exitCode == kDoneOlderCardsDamaged ? RunOutcome::CardsDamaged : RunOutcome::Failed;
}

bool wentWrong(RunOutcome outcome) {
    return outcome == RunOutcome::Unreadable || outcome == RunOutcome::Unfinished ||
           outcome == RunOutcome::CardsDamaged || outcome == RunOutcome::Failed;
}

QString outcomeName(RunOutcome outcome) {
    switch (outcome) {
        case RunOutcome::None:
        case RunOutcome::Unreadable:
        case RunOutcome::Unfinished:
            return QStringLiteral("unfinished");
        case RunOutcome::Running:
            return QStringLiteral("running");
        case RunOutcome::Succeeded:
            return QStringLiteral("succeeded");
        case RunOutcome::CardsDamaged:
            return QStringLiteral("older_cards_damaged");
        case RunOutcome::Failed:
            return QStringLiteral("failed");
    }
    return {};
}

}  // namespace cli
