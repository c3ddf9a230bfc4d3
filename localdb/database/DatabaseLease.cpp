#include "localdb/database/DatabaseLease.h"

#include "localdb/database/LeaseHelper.h"

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>
#include <cerrno>

namespace localdb::database {
namespace {

// Takes the lease itself, as the file's owner or with the capability to lease; returns 0 or
// the errno of the refusal.
int leaseDirectly(int fd) {
    // The kernel tells the holder of a lease that someone waits for it with a signal, SIGIO
    // unless said otherwise, whose default action ends the process. The restore asks the lease
    // itself instead: the signal is one whose default is to be ignored, and it goes to nobody.
    ::fcntl(fd, F_SETSIG, SIGURG);
    if (::fcntl(fd, F_SETLEASE, F_WRLCK) != 0) {
        return errno;
    }
    ::fcntl(fd, F_SETOWN, 0);
    return 0;
}

}  // namespace

DatabaseLease::DatabaseLease(io::UniqueFd file) : fd_(std::move(file)) {
    if (!fd_.valid()) {
        error_ = EBADF;
        return;
    }
    int error = leaseDirectly(fd_.get());
    if (error == EACCES || error == EPERM) {
        error = leaseThroughHelper(fd_.get());
        // What the helper did is seen on the description both share.
        if (error == 0 && ::fcntl(fd_.get(), F_GETLEASE) != F_WRLCK) {
            error = ENOLCK;
        }
    }
    if (error == 0) {
        state_ = State::Held;
    } else {
        error_ = error;
        state_ = error == EAGAIN ? State::InUse : State::Unavailable;
        fd_.reset();
    }
}

bool DatabaseLease::broken() const {
    // While someone waits, the lease reports the type it is being broken to.
    return state_ == State::Held && ::fcntl(fd_.get(), F_GETLEASE) != F_WRLCK;
}

void DatabaseLease::spoil() const {
    if (state_ != State::Held) {
        return;
    }
    static constexpr char kNoDatabase[16] = "not a database!";
    (void)!::pwrite(fd_.get(), kNoDatabase, sizeof kNoDatabase, 0);
}

}  // namespace localdb::database
