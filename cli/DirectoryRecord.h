#pragma once

#include <QString>

namespace cli {

class CommandRun;

// Records the directory of the backup just made for the runs that follow without --dir: in the
// backup record file, as the window does, when the file can hold it; otherwise in the tool's
// settings, with a notice, and the record file is left as it was. A scheduled run that wrote
// into its own directory (no --dir given, one set) records its date alone: the directory in the
// record file stays the window's. `given` is the directory given on the command line. Returns the
// exit code: a record that cannot be written is said, as the window says it.
int recordDirectory(const CommandRun& run, const QString& databaseName, const QString& directory,
                    const QString& given, bool scheduled);

}  // namespace cli
