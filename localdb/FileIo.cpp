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
    // Only a hint to the kernel: errors show at the final fsync.
    ::sync_file_range(fd_, offset, off_t(size), SYNC_FILE_RANGE_WRITE);
    if (pending_[0] >= 0) {
        ::sync_file_range(
            fd_, pending_[0], off_t(pendingSize_[0]),
            SYNC_FILE_RANGE_WAIT_BEFORE | SYNC_FILE_RANGE_WRITE | SYNC_FILE_RANGE_WAIT_AFTER);
    }
    pending_[0] = pending_[1];
    pendingSize_[0] = pendingSize_[1];
    pending_[1] = offset;
    pendingSize_[1] = size;
}

}  // namespace localdb::fileio
