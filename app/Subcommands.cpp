#include "app/Subcommands.h"

#include <array>

namespace app {

std::span<const Subcommand> subcommands() {
    // Each subcommand lives in its own file and is listed here.
    static constexpr std::array<Subcommand, 0> kSubcommands{};
    return kSubcommands;
}

}  // namespace app
