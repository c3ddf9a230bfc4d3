#pragma once

#include <optional>

namespace cli {

// Runs the subcommand that argv[1] names (backup, verify, list) and returns its exit code;
// nothing when argv[1] names none of them, and the program goes on as it would without.
std::optional<int> runSubcommand(int argc, char** argv);

}  // namespace cli
