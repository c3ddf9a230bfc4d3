#pragma once

#include "cli/Commands.h"

#include <QString>
#include <optional>

namespace cli {

class CommandRun;

// The restore button's work on a card of this machine, after the command line is read: the card
// checked to be one of the target database's, the window's question asked unless `yes`, then the
// server's RESTORE. Returns the exit code (the run finished).
int restoreFromCard(const CommandRun& run, const QString& givenCard, bool yes,
                    StartDataAccess startDataAccess);

// Whether a restore may go on: with --yes, or with a terminal to ask on; otherwise says so and
// gives the bad usage's code.
std::optional<int> restoreRefusedWithoutTerminal(const CommandRun& run, bool yes);

}  // namespace cli
