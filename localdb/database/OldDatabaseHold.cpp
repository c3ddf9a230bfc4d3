#include "localdb/database/OldDatabaseHold.h"

#include "common/Failure.h"
#include "localdb/io/OsError.h"
#include "localdb/messages/ServerMessages.h"
#include "platform/FileNames.h"

#include <dirent.h>
#include <fcntl.h>
#include <sqlite3.h>
#include <unistd.h>
#include <cerrno>
#include <cstdlib>
#include <vector>

namespace localdb::database {
namespace {

bool isBusy(sqlite3* db) {
    const int code = sqlite3_errcode(db);
    return code == SQLITE_BUSY || code == SQLITE_LOCKED;
}

// The descriptors of this process open on the file `identity` names.
std::vector<int> descriptorsOf(const struct stat& identity) {
    std::vector<int> found;
    DIR* dir = ::opendir("/proc/self/fd");
    if (!dir) {
        return found;
    }
    while (const dirent* entry = ::readdir(dir)) {
        if (entry->d_name[0] == '.') {
            continue;
        }
        const int fd = std::atoi(entry->d_name);
        struct stat st {};
        if (fd != ::dirfd(dir) && ::fstat(fd, &st) == 0 && st.st_dev == identity.st_dev &&
            st.st_ino == identity.st_ino) {
            found.push_back(fd);
        }
    }
    ::closedir(dir);
    return found;
}

}  // namespace

OldDatabaseHold::OldDatabaseHold(const QString& databaseFile)
    : file_(databaseFile), db_(nullptr, sqlite3_close) {
    const QByteArray name = platform::fileNameBytes(databaseFile);
    sqlite3* raw = nullptr;
    const int rc = sqlite3_open_v2(name.constData(), &raw, SQLITE_OPEN_READWRITE, nullptr);
    db_.reset(raw);
    if (rc != SQLITE_OK) {
        throw Failure(
            messages::writeFailed(databaseFile, io::osErrorText(sqlite3_system_errno(raw))));
    }
    // Looked at after the open: a name that was a link then is one now, or was not followed
    // (SQLite's own refusal of links would refuse a link anywhere on the way, a home directory
    // reached through one included). What the restore leases and writes to is the open file
    // of this name.
    if (::lstat(name.constData(), &identity_) != 0) {
        throw Failure(messages::writeFailed(databaseFile, io::osErrorText(errno)));
    }
    if (S_ISLNK(identity_.st_mode)) {
        throw Failure(messages::databaseFileIsLink(databaseFile));
    }
    // SQLite opens a file it may not write for reading alone: the restore could neither hold
    // the write lock nor spoil the old file.
    if (sqlite3_db_readonly(raw, "main") == 1) {
        const int error =
            ::faccessat(AT_FDCWD, name.constData(), W_OK, AT_EACCESS) != 0 ? errno : EACCES;
        throw Failure(messages::writeFailed(databaseFile, io::osErrorText(error)));
    }
    sqlite3_busy_timeout(raw, 0);
    // The read makes sure the transaction has really begun, its locks taken, in either journal
    // mode, and rolls back a journal a crashed writer left. A file that is no database fails
    // here: nothing of it needs keeping, and only the lease guards it.
    if (sqlite3_exec(raw, "BEGIN IMMEDIATE; SELECT count(*) FROM sqlite_master;", nullptr, nullptr,
                     nullptr) != SQLITE_OK) {
        if (isBusy(raw)) {
            throw Failure(messages::exclusiveAccess());
        }
        isDatabase_ = false;
    }
}

OldDatabaseHold::~OldDatabaseHold() = default;

const DatabaseLease& OldDatabaseHold::leaseAndLetGo() {
    // The connection's own descriptor is the only one of this process on the file; another
    // would be another connection's.
    const std::vector<int> own = descriptorsOf(identity_);
    if (own.size() != 1) {
        throw Failure(messages::exclusiveAccess());
    }
    lease_.emplace(io::UniqueFd(::fcntl(own.front(), F_DUPFD_CLOEXEC, 10)));
    switch (lease_->state()) {
        case DatabaseLease::State::InUse:
            throw Failure(messages::exclusiveAccess());
        case DatabaseLease::State::Unavailable:
            throw Failure(messages::cannotMakeSureAlone(file_));
        case DatabaseLease::State::Held:
            break;
    }
    sqlite3* raw = db_.get();
    if (isDatabase_) {
        sqlite3_exec(raw, "ROLLBACK", nullptr, nullptr, nullptr);
        sqlite3_stmt* st = nullptr;
        if (sqlite3_prepare_v2(raw, "PRAGMA wal_checkpoint(TRUNCATE)", -1, &st, nullptr) ==
            SQLITE_OK) {
            const int step = sqlite3_step(st);
            const bool logBusy = step == SQLITE_ROW && sqlite3_column_int(st, 0) != 0;
            sqlite3_finalize(st);
            if (logBusy || (step != SQLITE_ROW && step != SQLITE_DONE)) {
                throw Failure(messages::exclusiveAccess());
            }
        }
    }
    if (sqlite3_close(db_.release()) != SQLITE_OK) {
        throw Failure(messages::exclusiveAccess());
    }
    return *lease_;
}

}  // namespace localdb::database
