/*
 * A background thread fills a ring of pieces from the source while the caller's read() empties it
 * in order. readTo_ and takenTo_ are the two ends of what is buffered; both change under the
 * mutex, but the bytes between them are copied without it, since neither side touches the other's
 * part.
 */
#include "localdb/io/ReadAhead.h"

#include <algorithm>
#include <cassert>
#include <cstring>

namespace localdb::io {

ReadAhead::ReadAhead(RawCopy::Read source, std::uint64_t length)
    : source_(std::move(source)), length_(length), thread_([this] { readLoop(); }) {}

ReadAhead::~ReadAhead() {
    {
        const std::lock_guard<std::mutex> lock(mutex_);
        stopping_ = true;
    }
    changed_.notify_all();
    // A source read under way is not interrupted: the join lasts until it returns.
    thread_.join();
}

void ReadAhead::readLoop() {
    std::unique_lock<std::mutex> lock(mutex_);
    while (readTo_ < length_ && !failure_) {
        // A piece is read into once the copy has taken all it held: the copy is in a later one.
        changed_.wait(lock, [&] {
            // With takenTo_ at 300 KiB, in piece 1, pieces 1 to 4 may be filled. Piece 5 shares
            // slot 1 with piece 1 and waits until takenTo_ reaches 512 KiB.
            return stopping_ || readTo_ / kPieceSize < takenTo_ / kPieceSize + kPieces;
        });
        if (stopping_) {
            return;
        }
        const std::uint64_t at = readTo_;
        const std::size_t n = std::size_t(std::min<std::uint64_t>(kPieceSize, length_ - at));
        char* into = pieces_.data() + (at / kPieceSize % kPieces) * kPieceSize;
        lock.unlock();
        std::exception_ptr failure;
        try {
            source_(into, n, at);
        } catch (...) {
            failure = std::current_exception();
        }
        lock.lock();
        if (failure) {
            failure_ = failure;
        } else {
            readTo_ = at + n;
        }
        changed_.notify_all();
    }
}

void ReadAhead::read(void* buffer, std::size_t size, std::uint64_t offset) {
    assert(offset == takenTo_ && offset + size <= length_);
    auto* out = static_cast<char*>(buffer);
    std::unique_lock<std::mutex> lock(mutex_);
    for (std::size_t done = 0; done < size;) {
        changed_.wait(lock, [&] { return readTo_ > takenTo_ || failure_; });
        // Bytes buffered ahead of a failure are handed out first; only when none are left is it
        // thrown.
        if (readTo_ == takenTo_) {
            std::rethrow_exception(failure_);
        }
        const std::uint64_t at = takenTo_;
        const std::size_t within = std::size_t(at % kPieceSize);
        const std::size_t n =
            std::size_t(std::min<std::uint64_t>({size - done, kPieceSize - within, readTo_ - at}));
        const char* from = pieces_.data() + (at / kPieceSize % kPieces) * kPieceSize + within;
        // The thread does not read into a piece until all it holds is taken.
        lock.unlock();
        std::memcpy(out + done, from, n);
        lock.lock();
        done += n;
        takenTo_ = at + n;
        // The thread's wait depends on takenTo_ only by whole pieces, so a take that ends inside
        // one need not wake it.
        if (takenTo_ % kPieceSize == 0) {
            changed_.notify_all();
        }
    }
}

}  // namespace localdb::io
