/*
 * Runs the function whose table name exactly equals argv[1], handing argc and argv on unshifted,
 * so that function still finds its own name in argv[1].
 */
#include "cli/Subcommand.h"

#include "cli/Commands.h"

#include <cstring>

namespace cli {

std::optional<int> runSubcommand(int argc, char** argv) {
    if (argc < 2) {
        // Without a first argument argv[1] is the null pointer that ends argv, which strcmp must
        // not get.
        return std::nullopt;
    }
    struct Entry {
        const char* name;
        int (*run)(int, char**);
    };
    static constexpr Entry kCommands[] = {
        {"backup", runBackup}, {"verify", runVerify}, {"list", runList}};
    for (const Entry& command : kCommands) {
        if (std::strcmp(argv[1], command.name) == 0) {
            return command.run(argc, argv);
        }
    }
    return std::nullopt;
}

}  // namespace cli
