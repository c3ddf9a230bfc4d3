#pragma once

#include <QString>
#include <QStringList>

namespace localdb::io {
class Deadline;
}

namespace localdb::operations {

// RESTORE DATABASE [database] FROM DISK = 'device': replaces the database (or creates it) with
// the first backup set of the file. The set is checked whole (format, completeness, checksum)
// while it is copied into a temporary file beside the database; only then does one rename put
// it in the database's place. A restore that fails, runs out of time or is killed at any moment
// leaves the database as it was. Returns the server's informational messages; throws Failure
// with the server's text.
QStringList restoreDatabase(const QString& instanceDirectory, const QString& database,
                            const QString& device, const io::Deadline& deadline);

}  // namespace localdb::operations
