// backup-disk-lease: takes a write lease on the open file it is given as descriptor 3, for a
// restore that may write the file but does not own it (the kernel leases a file only to its
// owner or to a process with the capability to lease). The package gives this program that
// capability, and nothing else; so that it cannot be used to hold up the opens of a file its
// caller could not write anyway, it leases only a regular file its caller opened for reading and
// writing.
//
// The lease belongs to the open file description, which the caller shares: it outlasts this
// program, and the caller asks it (F_GETLEASE) whether anyone has begun to open the file, and
// drops it by closing its own descriptor. Exits 0 once the lease is held, else with the errno
// of the refusal (EAGAIN: someone else has the file open).
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <cerrno>

namespace {

constexpr int kFile = 3;

}  // namespace

int main() {
    struct stat st {};
    if (::fstat(kFile, &st) != 0) {
        return EBADF;
    }
    const int flags = ::fcntl(kFile, F_GETFL);
    if (!S_ISREG(st.st_mode) || flags < 0 || (flags & O_ACCMODE) != O_RDWR) {
        return EBADF;
    }
    // The kernel tells the holder that someone waits for the file with a signal, SIGIO unless
    // said otherwise, whose default ends the receiver. The caller asks the lease instead: the
    // signal is one whose default is to be ignored, and once this program is gone it goes to
    // nobody.
    if (::fcntl(kFile, F_SETSIG, SIGURG) != 0) {
        return errno;
    }
    if (::fcntl(kFile, F_SETLEASE, F_WRLCK) != 0) {
        return errno;
    }
    ::fcntl(kFile, F_SETOWN, 0);
    return 0;
}
