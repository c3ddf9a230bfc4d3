/*
 * Keeps two offsets into a file being written: writtenTo_, moved by the copying thread, and
 * writtenOutTo_, moved by a waiting thread once the disk has the bytes. The mutex guards both,
 * along with the first error, which stays set and makes later calls throw. The destructor only
 * stops the thread, so finish() must be called for the data to be known on disk.
 */
#include "localdb/io/Writeback.h"

#include "common/Failure.h"
#include "localdb/io/OsError.h"
#include "localdb/messages/ServerMessages.h"

#include <fcntl.h>
#include <unistd.h>
#include <cassert>
#include <cerrno>

namespace localdb::io {

Writeback::Writeback(int fd, off_t start, QString device)
    : fd_(fd), device_(std::move(device)), writtenTo_(start), writtenOutTo_(start), waiter_([this] {
          waitLoop();
      }) {}

Writeback::~Writeback() {
    {
        const std::lock_guard<std::mutex> lock(mutex_);
        stopping_ = true;
    }
    changed_.notify_all();
    waiter_.join();
}

void Writeback::written(off_t offset, std::size_t size) {
    assert(offset == writtenTo_);
    // Starts the pages on their way to the disk; waits for nothing. A failure here shows when
    // the thread waits for them.
    ::sync_file_range(fd_, offset, off_t(size), SYNC_FILE_RANGE_WRITE);
    std::unique_lock<std::mutex> lock(mutex_);
    writtenTo_ = offset + off_t(size);
    changed_.notify_all();
    // kWindow is larger than kWaitStep, so whenever the copy is held here the thread has enough
    // outstanding to wait for, and its progress ends this wait.
    changed_.wait(lock,
                  [&] { return error_ != 0 || writtenTo_ - writtenOutTo_ <= off_t(kWindow); });
    throwIfFailed();
}

void Writeback::finish() {
    std::unique_lock<std::mutex> lock(mutex_);
    // A wait under way may be the one the kernel tells of a failure.
    changed_.wait(lock, [&] { return error_ != 0 || !waiting_; });
    throwIfFailed();
    // The mutex stays held through the flush, so the thread cannot begin a wait that might receive
    // the error instead.
    if (::fsync(fd_) != 0) {
        error_ = errno;
    }
    throwIfFailed();
    writtenOutTo_ = writtenTo_;
}

void Writeback::throwIfFailed() const {
    if (error_ != 0) {
        throw Failure(messages::writeFailed(device_, osErrorText(error_)));
    }
}

void Writeback::waitLoop() {
    std::unique_lock<std::mutex> lock(mutex_);
    for (;;) {
        changed_.wait(lock, [&] {
            // After an error the thread sleeps until it is stopped. A remainder under kWaitStep is
            // left to finish().
            return stopping_ || (error_ == 0 && writtenTo_ - writtenOutTo_ >= off_t(kWaitStep));
        });
        if (stopping_) {
            return;
        }
        const off_t from = writtenOutTo_;
        const off_t to = writtenTo_;
        waiting_ = true;
        lock.unlock();
        int error = 0;
        // Runs unlocked so that written() can go on adding bytes past `to`. The pages are dropped
        // only after this wait, as the kernel does not discard dirty ones.
        if (::sync_file_range(fd_, from, to - from,
                              SYNC_FILE_RANGE_WAIT_BEFORE | SYNC_FILE_RANGE_WRITE |
                                  SYNC_FILE_RANGE_WAIT_AFTER) != 0) {
            error = errno;
        } else {
            ::posix_fadvise(fd_, from, to - from, POSIX_FADV_DONTNEED);
        }
        lock.lock();
        waiting_ = false;
        if (error != 0) {
            error_ = error;
        } else {
            writtenOutTo_ = to;
        }
        changed_.notify_all();
    }
}

}  // namespace localdb::io
