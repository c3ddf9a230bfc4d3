#pragma once

#include "cli/SetupCheck.h"

#include <QString>

// Whether the user running check-setup may write what the tool writes: a check passed by a user
// who may not would end in a backup that is made and then fails, every night.
namespace cli {

// A file the tool replaces through a new file renamed over it (the backup record file, the tool's
// settings, the scheduled run's record): the file, when it is there, and the directory it lies
// in, or the nearest one on the way that exists when the tool makes the rest.
Check fileWriteCheck(const QString& what, const QString& path);

// A directory the tool writes new files into: the card directory.
Check directoryWriteCheck(const QString& what, const QString& directory);

}  // namespace cli
