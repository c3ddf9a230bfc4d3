#pragma once

#include <QString>
#include <QStringList>

namespace localdb::io {
class Deadline;
}

namespace localdb::operations {

// Whether a backup writes its set in compressed chunks (version 2) or as the database's bytes
// as they are (version 1). On: every chunk compressed that shrinks (ChunkWriter.h), whatever the
// device. Always: the same as On, kept for the setting that names it.
enum class Compression { On, Off, Always };

// BACKUP DATABASE [database] TO DISK = 'device': appends one backup set of the database, taken
// from a consistent snapshot while others may use it, to the backup file (created when absent).
// A backup that fails or runs out of time leaves the file exactly as long as it was before.
// Returns the server's informational messages; throws Failure with the server's text.
QStringList backupDatabase(const QString& instanceDirectory, const QString& database,
                           const QString& device, Compression compression,
                           const io::Deadline& deadline);

}  // namespace localdb::operations
