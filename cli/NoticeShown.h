#pragma once

#include "config/ScheduledRunRecord.h"

#include <QString>

// Which scheduled run's failure the desktop has shown, so that the notice at each login shows a
// failure once, and one that no desktop could show at the time shows at the next login. Kept
// beside the run's record ($XDG_STATE_HOME/backup-disk/notice-shown): the run's start and
// process id.
namespace cli {

bool noticeShownFor(const config::ScheduledRun& run);

// Says why on failure (the notice then shows again at the next login).
bool markNoticeShown(const config::ScheduledRun& run, QString& why);

}  // namespace cli
