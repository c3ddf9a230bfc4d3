#pragma once

#include <QString>

namespace platform {

// Directory of the running executable, ending in "/".
QString programDirectory();
// Lets tests run the window against a temporary program directory.
void overrideProgramDirectory(const QString& directory);

// Where bare settings-file names resolve: $WINDIR, else $XDG_CONFIG_HOME, else ~/.config.
QString windowsDirectory();

// A directory and a name with exactly one "/" between them.
QString joinPath(const QString& directory, const QString& name);

}  // namespace platform
