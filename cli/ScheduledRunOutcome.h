#pragma once

#include "config/ScheduledRunRecord.h"

#include <QString>
#include <optional>

// What the record of the last scheduled backup says happened, as status, its verdict and the
// failure notice tell it.
namespace cli {

enum class RunOutcome {
    None,          // no record
    Unreadable,    // a record that cannot be read; its problem says why
    Running,       // started and not ended, and its process is still a backup of this tool
    Unfinished,    // started and never ended: killed, or the machine went down
    Succeeded,     // the card was written and checked
    CardsDamaged,  // the card was written and checked, but older cards did not pass theirs
    Failed,        // no good new card
};

RunOutcome outcomeOf(const std::optional<config::ScheduledRun>& run);

// Whether the outcome is one the user must hear of.
bool wentWrong(RunOutcome outcome);

// "succeeded", "failed", ... for --json.
QString outcomeName(RunOutcome outcome);

// Whether process `pid` is still a scheduled backup of this tool: a process id that came back
// to another program is not the run.
bool scheduledBackupRunning(qint64 pid);

}  // namespace cli
