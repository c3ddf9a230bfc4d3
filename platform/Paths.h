#pragma once

#include <QString>

namespace platform {

// Directory of the running executable, ending in "/".
QString programDirectory();
// Lets tests run the window against a temporary program directory. The directory gets a
// final "/" when it lacks one; the empty text goes back to the executable's directory.
void overrideProgramDirectory(const QString& directory);

// The per-user base directories: $XDG_CONFIG_HOME (else ~/.config) and $XDG_DATA_HOME (else
// ~/.local/share). An empty or relative value counts as unset.
QString configHome();
QString dataHome();
// $XDG_STATE_HOME (else ~/.local/state): what the user's runs leave for later runs to read.
QString stateHome();

// Where bare settings-file names resolve: $WINDIR, else the configuration base directory.
// An empty $WINDIR counts as unset.
QString windowsDirectory();

// A directory and a name with exactly one "/" between them: none is added when the
// directory already ends in "/".
QString joinPath(const QString& directory, const QString& name);

}  // namespace platform
