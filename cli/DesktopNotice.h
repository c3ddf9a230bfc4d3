#pragma once

#include <QString>

// A notice on the user's desktop, through the desktop's notification service on the session
// bus, for what must not wait until someone reads a log.
namespace cli {

enum class NoticeResult {
    Shown,
    NotShown,  // no session bus, or no notification service on it
    // The bus took the connection and never answered within the time allowed. The exchange
    // stays blocked in the bus library's own thread, which nothing can stop: the program must
    // end without waiting for it (endWithoutWaitingForTheBus).
    BusSilent,
};

// Shows the notice as critical (it stays until the user closes it). The reason goes to `why`
// when it is not shown.
NoticeResult showDesktopNotice(const QString& summary, const QString& body, QString& why);

// Ends the program at once with `code`, after its output is out: what is left of a silent bus
// would hold the ordinary end for ever.
[[noreturn]] void endWithoutWaitingForTheBus(int code);

}  // namespace cli
