#pragma once

#include "localdb/Writeback.h"

#include <sys/types.h>
#include <QString>
#include <cstdint>
#include <functional>
#include <memory>

namespace localdb {

// The copy at the heart of a backup and a restore: bytes of a source, checksummed, written to a
// file and sent on their way to its disk. The caller copies chunk by chunk (kChunkSize), so
// that it can report progress and stop between chunks; within a chunk the bytes pass through
// a buffer small enough to stay in the processor's cache, which makes the kernel's copies
// into and out of it, and the checksum, run at cache speed rather than memory speed.
class ChunkCopy {
public:
    // Reads exactly `size` bytes at `offset` of the source into `buffer`, or throws Failure.
    using Read = std::function<void(void* buffer, std::size_t size, std::uint64_t offset)>;

    static constexpr std::size_t kPieceSize = std::size_t(256) << 10;

    // Writes go to `fd`, from offset `start` on; failures to write name `device`.
    ChunkCopy(Read read, int fd, off_t start, QString device);

    // Copies [from, from + size) of the source to [to, to + size) of the file; `to` is where
    // the chunk before ended (`start` for the first).
    void copy(std::uint64_t from, off_t to, std::size_t size);

    // Returns once every byte copied is on disk (throws Failure when it cannot be).
    void finish() { writeback_.finish(); }

    // CRC-32C of every byte copied so far, in the order copied.
    std::uint32_t crc() const { return crc_; }

private:
    Read read_;
    int fd_;
    QString device_;
    std::unique_ptr<char[]> buffer_;
    Writeback writeback_;
    std::uint32_t crc_ = 0;
};

}  // namespace localdb
