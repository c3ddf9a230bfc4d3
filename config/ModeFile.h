#pragma once

#include <QString>

// The mode file the suite writes before it starts the tool.
namespace config {

inline constexpr const char* kModeFileName = "sysbak_pxgl.ini";

// Where the mode file lies: the Windows directory (platform/Paths.h).
QString modeFilePath();

QString readMode(const QString& defaultMode);
void clearMode();

// A mode given on the command line (the menu's actions give one): for the rest of the run
// readMode() answers it without reading the mode file, and clearMode() leaves the file as the
// suite wrote it, for the suite's own next start.
void giveMode(const QString& mode);

// The menu's main entry gives no mode but the choice of both operations: as with a given mode,
// the mode file is neither read nor emptied, and choiceGiven() tells the window to offer both.
// giveMode() takes the choice back.
void giveChoice();
bool choiceGiven();

}  // namespace config
