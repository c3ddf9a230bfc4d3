#pragma once

#include "localdb/io/UniqueFd.h"

#include <QString>

namespace localdb::database {

// The lock that says who uses a database: every connection whose current database it is, and
// every backup of it, hold it shared; a restore needs it alone. It is a whole-file lock
// (flock) on the database's lock file, so it holds between connections of one process just as
// between processes, and it goes with the process that held it however that process ends.
//
// A user of the database only reads the lock file, so a database on a read-only file system
// can be used. Where the lock file cannot be made (a directory nobody can write into), or the
// database does not exist, a user holds nothing and makes no file: a restore always makes the
// lock file before it touches anything, so none can be under way then.
class DatabaseLock {
public:
    enum class Mode { Shared, Exclusive };

    // Tries once, without waiting; `held()` tells whether it got the lock.
    // Throws Failure when the lock file cannot be opened at all.
    DatabaseLock(const QString& instanceDirectory, const QString& database, Mode mode);

    bool held() const { return held_; }

private:
    io::UniqueFd fd_;
    bool held_ = false;
};

}  // namespace localdb::database
