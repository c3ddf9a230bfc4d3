#pragma once

#include "cli/Commands.h"

#include <optional>

namespace app {

// The program's exit codes besides the window's own.
inline constexpr int kUsageExitCode = 2;

// Handles the command line before anything else runs. Without arguments, or with Qt's own
// options alone (app/QtOptions.h), it returns nothing and the program opens its window. Otherwise
// it prints the help or the version, runs a subcommand, or prints the usage on stderr for an
// argument it does not know, and returns the exit code; none of these open a window or touch a file
// of their own.
std::optional<int> runCommandLine(int argc, char** argv);

// backup-disk help [COMMAND]: the program's help, or the command's.
int runHelp(int argc, char** argv, cli::StartDataAccess startDataAccess);

}  // namespace app
