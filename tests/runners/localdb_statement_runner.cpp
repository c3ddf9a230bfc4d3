// Runs one statement of the embedded engine as a program of its own:
//   localdb_statement_runner INSTANCE-DIRECTORY SQL
// on a connection to master. Prints the failure's text and exits 1, or exits 0 on success. The
// tests that act as another user run it with setpriv, from a directory of their own that holds
// beside it what the program finds beside itself (the lease helper).
#include "common/Failure.h"
#include "localdb/EngineConnection.h"

#include <cstdio>

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fputs("usage: localdb_statement_runner INSTANCE-DIRECTORY SQL\n", stderr);
        return 2;
    }
    try {
        localdb::EngineConnection(QString::fromLocal8Bit(argv[1]), QString())
            .execute(QString::fromUtf8(argv[2]), {}, 60);
    } catch (const Failure& failure) {
        std::fputs(failure.what(), stdout);
        return 1;
    }
    return 0;
}
