#pragma once

#include <QLoggingCategory>

// The tool's log categories. They stay silent below warnings unless QT_LOGGING_RULES turns them
// on, e.g. QT_LOGGING_RULES="backupdisk.*=true"; none of it reaches the window.
namespace platform::log {

// Failures the tool lets pass without a word on purpose.
Q_DECLARE_LOGGING_CATEGORY(ignored)
// Connections opened and statements run: start, end, time taken, outcome.
Q_DECLARE_LOGGING_CATEGORY(statement)

}  // namespace platform::log
