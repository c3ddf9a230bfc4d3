#pragma once

class QWidget;

namespace toolkit {

// For measuring start-up from outside: when the environment variable BACKUP_DISK_MARK_SHOWN is
// set, the program writes the line "shown" to its standard output once `window` has been
// painted for the first time (which, for a top-level window, is when the platform first asks
// for its contents on the screen) and ends at once, without tearing anything down.
// Without the variable this does nothing.
void markFirstPaint(QWidget* window);

}  // namespace toolkit
