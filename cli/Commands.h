#pragma once

// The subcommands that work without the window, each `backup-disk NAME ...`. Each takes the
// program's argc/argv (argv[1] is its own name) and the start of data access, and returns the
// exit code: 0 done, 1 failed (the reason on stderr), 2 bad usage, 3 done with older cards
// damaged (backup, status).
namespace cli {

// What the program makes ready before a subcommand's first statement, once the subcommand has
// read its arguments (and so never for --help or a usage error): the ODBC environment and the
// embedded engine behind "(localdb)\NAME". `compress` false has the engine's backups write
// their sets uncompressed whatever the settings say (backup --no-compress); true leaves it to the
// settings. The program's start (app/) gives it, as it alone knows the engine.
using StartDataAccess = void (*)(bool compress);

// backup [--dir DIR] [--keep N]: a new card of the target database, as the backup button makes.
int runBackup(int argc, char** argv, StartDataAccess startDataAccess);

// verify CARD: has the server check that the card is whole and can be restored.
int runVerify(int argc, char** argv, StartDataAccess startDataAccess);

// list [--dir DIR] [--json]: the target database's cards in a directory.
int runList(int argc, char** argv, StartDataAccess startDataAccess);

// restore CARD [--yes]: the target database from the card, as the restore button does.
int runRestore(int argc, char** argv, StartDataAccess startDataAccess);

// status [--dir DIR] [--max-age HOURS] [--json] [--notify [--at-login]] [--mail]: the newest card,
// its age and check, and how the last scheduled backup ended; 1 when no card that passes is young
// enough or the last scheduled run failed, 3 when it found older cards damaged.
int runStatus(int argc, char** argv, StartDataAccess startDataAccess);

// check-setup: what the tool still needs on this machine, each with the step that mends it.
int runCheckSetup(int argc, char** argv, StartDataAccess startDataAccess);

// key new FILE: the key pair of the far copies; the secret half into FILE, the public half into
// the tool's settings.
int runKey(int argc, char** argv, StartDataAccess startDataAccess);

// far list [--json] | far restore NAME --identity FILE [--dir DIR] [--yes] | far check: the
// copies at the far place.
int runFar(int argc, char** argv, StartDataAccess startDataAccess);

}  // namespace cli
