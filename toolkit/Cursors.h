#pragma once

class QWidget;

namespace toolkit {

// A control's own cursor, shown while the mouse is over it.
inline constexpr int crDefault = 0;
inline constexpr int crSQLWait = -17;

void setControlCursor(QWidget* control, int cursor);
int controlCursor(const QWidget* control);

}  // namespace toolkit
