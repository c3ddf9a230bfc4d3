#pragma once

#include <QString>

// The mode file the suite writes before it starts the tool.
namespace config {

inline constexpr const char* kModeFileName = "sysbak_pxgl.ini";

QString readMode(const QString& defaultMode);
void clearMode();

}  // namespace config
