#pragma once

#include "localdb/FileIo.h"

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

    // Writes go to `fd`; failures to write name `device`.
    ChunkCopy(Read read, int fd, QString device);

    // Copies [from, from + size) of the source to [to, to + size) of the file.
    void copy(std::uint64_t from, off_t to, std::size_t size);

    // CRC-32C of every byte copied so far, in the order copied.
    std::uint32_t crc() const { return crc_; }

private:
    Read read_;
    int fd_;
    QString device_;
    std::unique_ptr<char[]> buffer_;
    fileio::Writeback writeback_;
    std::uint32_t crc_ = 0;
};

}  // namespace localdb
