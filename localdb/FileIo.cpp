#include "localdb/FileIo.h"

#include "common/Failure.h"
#include "localdb/OsError.h"
#include "localdb/ServerMessages.h"
#include "platform/DurableWrite.h"

#include <fcntl.h>
#include <unistd.h>
#include <cerrno>

namespace localdb::fileio {

void writeAll(int fd, const void* data, std::size_t size, off_t offset, const QString& device) {
    if (!platform::writeAll(fd, data, size, offset)) {
        throw Failure(messages::writeFailed(device, osErrorText(errno)));
    }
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

void Writeback::written(off_t offset, std::size_t size) {
    // Only hints to the kernel: errors show at the final fsync.
    ::sync_file_range(fd_, offset, off_t(size), SYNC_FILE_RANGE_WRITE);
    if (unwaited_ < 0) {
        unwaited_ = offset;
    }
    const off_t waitTo = offset + off_t(size) - off_t(kWritebackWindow);
    if (waitTo > unwaited_) {
        ::sync_file_range(
            fd_, unwaited_, waitTo - unwaited_,
            SYNC_FILE_RANGE_WAIT_BEFORE | SYNC_FILE_RANGE_WRITE | SYNC_FILE_RANGE_WAIT_AFTER);
        // Written out, these pages are not needed again soon; freed, they are the ones the next
        // chunks are written into, rather than memory never touched before, which costs far
        // more to take into use (on a virtual machine, several times the copy itself).
        ::posix_fadvise(fd_, unwaited_, waitTo - unwaited_, POSIX_FADV_DONTNEED);
        unwaited_ = waitTo;
    }
}

}  // namespace localdb::fileio
