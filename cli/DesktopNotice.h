#pragma once

#include <QString>

// A notice on the user's desktop, through the desktop's notification service on the session
// bus, for what must not wait until someone reads a log.
namespace cli {

// Shows the notice as critical (it stays until the user closes it). Returns false with the
// reason in `why` when there is no session bus or no notification service on it.
bool showDesktopNotice(const QString& summary, const QString& body, QString& why);

}  // namespace cli
