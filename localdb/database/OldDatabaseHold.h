#pragma once

#include "localdb/database/DatabaseLease.h"

#include <sys/stat.h>
#include <QString>
#include <memory>
#include <optional>

struct sqlite3;

namespace localdb::database {

// The database a restore replaces, held from the restore's first step to the swap so that no
// commit made meanwhile is confirmed and then lost, and so that nobody works on it when it goes.
//
// Why there is never a moment when someone could commit to it unseen: from the first step a
// connection of the restore's own holds the database's write lock (a transaction begun
// IMMEDIATE, which in either journal mode keeps every other writer out: they get SQLite's busy
// error). At the end a lease is taken on that connection's own open file, while the write lock
// is still held; the kernel grants it only when nobody else has the file open, reading or not,
// and shows any open begun after it. Only once the lease holds does the connection let go: with
// nobody else able to open the file unseen, no lock is needed any more. The lease then lasts,
// on a duplicate of the connection's descriptor, until the old file has gone.
class OldDatabaseHold {
public:
    // Opens `databaseFile` (a regular file) and takes its write lock. Throws Failure: the
    // in-use text when someone else writes to it; "Write on" when the caller may not write it;
    // the symbolic-link text when the name has become a link.
    explicit OldDatabaseHold(const QString& databaseFile);
    ~OldDatabaseHold();
    OldDatabaseHold(const OldDatabaseHold&) = delete;
    OldDatabaseHold& operator=(const OldDatabaseHold&) = delete;

    // Whether the file holds a database (one that does not needs nothing of it kept).
    bool isDatabase() const { return isDatabase_; }

    // Leases the file, then ends the hold's transaction, checkpoints the write-ahead log into the
    // file (the log, now empty, can then go) and closes the connection. Throws Failure: the
    // in-use text when anyone else has the file open; the cannot-make-sure text when no lease
    // can be had. Returns the lease, which lasts as long as this object.
    const DatabaseLease& leaseAndLetGo();

private:
    QString file_;
    struct stat identity_ {};
    bool isDatabase_ = true;
    // Declared before the connection, so that the connection closes first should the restore
    // fail in between: closing a descriptor of the file drops this process's record locks on it,
    // the connection's own.
    std::optional<DatabaseLease> lease_;
    std::unique_ptr<sqlite3, int (*)(sqlite3*)> db_;
};

}  // namespace localdb::database
