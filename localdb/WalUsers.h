#pragma once

#include <QString>

namespace localdb {

// Whether any connection but the caller's own closed ones has the database open in
// write-ahead-log mode, idle or not, in another process or in this one. Each such connection
// holds a read lock on the lock bytes of the database's shared-memory file
// ("-shm") for as long as it is open; a database replaced under it would take its next writes
// into the old file, where they are lost. When the question cannot be answered, the answer is
// yes.
bool someoneHasWalOpen(const QString& databaseFile);

}  // namespace localdb
