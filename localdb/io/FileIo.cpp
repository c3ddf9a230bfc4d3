/*
 * Positional file transfers that finish completely or throw, plus the creation and flushing of new
 * files. The vectored reads and writes share one loop, allPieces, which differs only in the system
 * call and in how a failure is worded; usePieces then trims the caller's array to what is still to
 * be moved. createUnique is the exception to throwing: it reports through errno.
 */
#include "localdb/io/FileIo.h"

#include "common/Failure.h"
#include "localdb/io/OsError.h"
#include "localdb/io/UniqueFd.h"
#include "localdb/messages/ServerMessages.h"
#include "platform/DurableWrite.h"
#include "platform/FileNames.h"

#include <fcntl.h>
#include <sys/uio.h>
#include <unistd.h>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <algorithm>
#include <cerrno>
#include <climits>

namespace localdb::io::fileio {
namespace {

// Moves past the first `done` bytes of the pieces, and past any piece left empty.
void usePieces(struct iovec*& pieces, int& count, std::size_t done) {
    // With pieces of 100 and 50 bytes and 120 done, the first pass uses up the 100 and the second
    // takes 20, leaving 30 bytes in the second piece. The test for an empty piece keeps the loop
    // going after done reaches 0, so that no empty piece is left in front.
    while (count > 0 && (done > 0 || pieces->iov_len == 0)) {
        const std::size_t taken = std::min(done, pieces->iov_len);
        pieces->iov_base = static_cast<char*>(pieces->iov_base) + taken;
        pieces->iov_len -= taken;
        done -= taken;
        if (pieces->iov_len == 0) {
            ++pieces;
            --count;
        }
    }
}

// Moves the pieces through `transfer` (a positional vectored read or write) from `offset` on
// until none is left; `fail` throws for a transfer that fails or moves nothing.
template <typename Transfer, typename Fail>
void allPieces(struct iovec* pieces, int count, off_t offset, Transfer transfer, Fail fail) {
    while (count > 0) {
        // The kernel refuses a call with more than IOV_MAX pieces, so a longer array goes in
        // several rounds.
        const ssize_t n = transfer(pieces, std::min(count, IOV_MAX), offset);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0) {
            // Must not return: the lines below would add a negative or zero count, moving the
            // offset backwards or looping forever.
            fail(n);
        }
        offset += n;
        usePieces(pieces, count, std::size_t(n));
    }
}

}  // namespace

void writeAll(int fd, const void* data, std::size_t size, off_t offset, const QString& device) {
    if (!platform::writeAll(fd, data, size, offset)) {
        throw Failure(messages::writeFailed(device, osErrorText(errno)));
    }
}

void writeAllPieces(int fd, struct iovec* pieces, int count, off_t offset, const QString& device) {
    allPieces(
        pieces, count, offset,
        [&](const iovec* p, int n, off_t at) { return ::pwritev(fd, p, n, at); },
        [&](ssize_t n) {
            // A write that moves nothing sets no errno, so it is reported as a full disk and not
            // with a stale error.
            throw Failure(messages::writeFailed(device, osErrorText(n == 0 ? ENOSPC : errno)));
        });
}

void readAllPieces(int fd, struct iovec* pieces, int count, off_t offset, const QString& device) {
    allPieces(
        pieces, count, offset,
        [&](const iovec* p, int n, off_t at) { return ::preadv(fd, p, n, at); },
        [&](ssize_t n) {
            // A read of 0 bytes is the end of the file, which has no errno of its own.
            throw Failure(
                messages::readFailed(device, n == 0 ? endOfFileText() : osErrorText(errno)));
        });
}

void readAll(int fd, void* data, std::size_t size, off_t offset, const QString& device) {
    auto* p = static_cast<char*>(data);
    while (size > 0) {
        const ssize_t n = ::pread(fd, p, size, offset);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n < 0) {
            throw Failure(messages::readFailed(device, osErrorText(errno)));
        }
        if (n == 0) {
            throw Failure(messages::readFailed(device, endOfFileText()));
        }
        // A read may deliver less than asked; pointer, offset and remaining size advance together
        // so the next call resumes at the gap.
        p += n;
        offset += n;
        size -= std::size_t(n);
    }
}

void sync(int fd, const QString& device) {
    if (::fsync(fd) != 0) {
        throw Failure(messages::writeFailed(device, osErrorText(errno)));
    }
}

UniqueFd createUnique(const QString& prefix, mode_t mode, QByteArray* name) {
    static constexpr char kLetters[] =
        "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
    constexpr int kAttempts = 100;
    const QByteArray start = platform::fileNameBytes(prefix);
    for (int attempt = 0; attempt < kAttempts; ++attempt) {
        *name = start;
        // sizeof counts the terminating zero, so 63 - 1 = 62 is the exclusive bound and the index
        // runs from 0 to 61.
        for (int i = 0; i < 6; ++i) {
            *name += kLetters[QRandomGenerator::system()->bounded(int(sizeof kLetters) - 1)];
        }
        // O_EXCL makes the check for an existing file and the creation one step, so two processes
        // cannot both get the same name.
        UniqueFd fd(::open(name->constData(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, mode));
        // Only a name already taken is worth another try; any other error goes back to the caller
        // with errno as open left it.
        if (fd.valid() || errno != EEXIST) {
            return fd;
        }
    }
    errno = EEXIST;
    return UniqueFd();
}

void syncNewName(const QString& path, const QString& device) {
    // The entry for the name lives in the parent directory, so that is what gets flushed, not the
    // file.
    const QString directory = QFileInfo(path).absolutePath();
    const UniqueFd fd(
        ::open(platform::fileNameBytes(directory).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    // A directory that may be written but not read cannot be opened to be flushed; the name in
    // it is left to the file system's own time.
    if (fd.valid() && ::fsync(fd.get()) != 0) {
        throw Failure(messages::writeFailed(device, osErrorText(errno)));
    }
}

}  // namespace localdb::io::fileio
