#pragma once

#include "localdb/io/PageBuffer.h"
#include "localdb/io/Writeback.h"

#include <sys/types.h>
#include <QString>
#include <cstdint>
#include <functional>
#include <memory>

namespace localdb::io {

class Deadline;

// The copy at the heart of a backup and a restore: bytes of a source, checksummed, written to a
// file and sent on their way to its disk. The copy goes step by step (kStepSize), reporting
// each step's progress and stopping between steps when the statement's time is up or its
// client cancels it. Within a step the bytes pass through a buffer small enough to stay in the
// processor's cache, which makes the kernel's copies into and out of it, and the checksum, run
// at cache speed rather than memory speed.
class RawCopy {
public:
    // Reads exactly `size` bytes at `offset` of the source into `buffer`, or throws Failure.
    using Read = std::function<void(void* buffer, std::size_t size, std::uint64_t offset)>;

    static constexpr std::size_t kPieceSize = std::size_t(256) << 10;

    // Whether the copy takes the checksum of the bytes it copies: not when its source has
    // checked every byte it gives against a checksum of its own.
    enum class Checksum { Take, Skip };

    // Writes go to `fd`, from offset `start` on; failures to write name `device`.
    RawCopy(Read read, int fd, off_t start, QString device, Checksum checksum = Checksum::Take);

    // Copies the source's bytes [0, length) to [start, start + length) of the file. Throws
    // Failure on an I/O error, and the deadline's failure between steps.
    void copyAll(std::uint64_t length, const Deadline& deadline);

    // Returns once every byte copied is on disk (throws Failure when it cannot be).
    void finish() { writeback_.finish(); }

    // CRC-32C of every byte copied so far, in the order copied (Checksum::Take).
    std::uint32_t crc() const { return crc_; }
    std::uint64_t copied() const { return copied_; }

private:
    void copyStep(std::size_t size);

    Read read_;
    int fd_;
    off_t start_;
    QString device_;
    PageBuffer buffer_;
    Writeback writeback_;
    const Checksum checksum_;
    std::uint32_t crc_ = 0;
    std::uint64_t copied_ = 0;
};

}  // namespace localdb::io
