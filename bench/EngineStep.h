#pragma once

#include <QString>
#include <QStringList>

// The engine's side of a timed step, run as a program of its own so that its time and peak
// memory are the statement's alone.
namespace bench {

// args: backup|backup-raw|backup-always|restore|verify INSTANCE_DIR CARD. Runs that one
// statement on `database` of the instance, then prints the peak memory in KiB. Returns the
// program's exit code: 1 when the statement fails (its text on stderr).
int runEngineStep(const QStringList& args, const QString& database);

}  // namespace bench
