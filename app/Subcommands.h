#pragma once

#include "cli/Commands.h"

#include <span>

namespace app {

// One subcommand: `backup-disk NAME [ARGUMENTS...]`. It runs instead of the window, builds the
// application object it needs, parses its own arguments and returns the program's exit code.
struct Subcommand {
    const char* name;
    // One line in the program's --help, in English and in Chinese.
    const char* summary;
    const char* summaryChinese;
    // argv[0] is the program, argv[1] the subcommand's name; `startDataAccess` makes ready what
    // its statements need.
    int (*run)(int argc, char** argv, cli::StartDataAccess startDataAccess);
};

// Every subcommand the program knows, in the order --help lists them.
std::span<const Subcommand> subcommands();

}  // namespace app
