#pragma once

#include <QString>

namespace platform {

// The program directory, ending in "/": where the suite keeps its catalogue (data/) and the tool
// its backup record files. It is programDirectoryFor() the running executable's directory.
QString programDirectory();
// The file beside an installed executable that names its program directory (the install writes
// it; packaging/CMakeLists.txt): one line, a path absolute or relative to the executable's
// directory.
inline constexpr const char* kProgramDirectoryFile = "program-directory";
// The program directory of an executable in the given directory: the directory its
// kProgramDirectoryFile names, else (the build tree has no such file) the executable's own.
QString programDirectoryFor(const QString& executableDirectory);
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
