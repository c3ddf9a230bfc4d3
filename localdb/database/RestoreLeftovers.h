#pragma once

#include <QString>

// The temporary files restores write beside a database before they put one in its place
// ("<database file>.restore-XXXXXX"). A restore killed before its rename leaves a full-size one
// behind; nothing else ever removes it.
namespace localdb::database {

// Removes those of `database`; the caller holds the database alone (a restore of it).
void removeRestoreLeftovers(const QString& instanceDirectory, const QString& database);

// Removes those of every database of the instance that no restore is using now; any connection
// to the instance does it. Files that only look like them are left alone, and so is every file
// that cannot be removed (a read-only directory).
void removeAllRestoreLeftovers(const QString& instanceDirectory);

}  // namespace localdb::database
