/*
 * Moves bytes from a reader callback to a file in one pass: copyAll cuts the length into steps,
 * and copyStep cuts a step into pieces that go through one buffer. copied_ serves as the source
 * offset and, added to start_, as the file offset, so an object makes one copy.
 */
#include "localdb/io/RawCopy.h"

#include "localdb/io/Crc32c.h"
#include "localdb/io/Deadline.h"
#include "localdb/io/FileIo.h"
#include "localdb/io/ProgressHook.h"

#include <algorithm>
#include <cassert>

namespace localdb::io {

// device is copied before it is moved from, because device_ is declared ahead of writeback_.
RawCopy::RawCopy(Read read, int fd, off_t start, QString device, Checksum checksum)
    : read_(std::move(read)),
      fd_(fd),
      start_(start),
      device_(device),
      buffer_(kPieceSize),
      writeback_(fd, start, std::move(device)),
      checksum_(checksum) {}

void RawCopy::copyAll(std::uint64_t length, const Deadline& deadline) {
    assert(copied_ == 0);
    io::progress::report(io::progress::Point::Planned,
                         io::progress::stepsFor(length, io::fileio::kStepSize));
    long long steps = 0;
    while (copied_ < length) {
        copyStep(static_cast<std::size_t>(
            std::min<std::uint64_t>(io::fileio::kStepSize, length - copied_)));
        io::progress::report(io::progress::Point::StepWritten, ++steps);
        deadline.check();
    }
    assert(copied_ == length);
}

void RawCopy::copyStep(std::size_t size) {
    const off_t to = start_ + off_t(copied_);
    for (std::size_t done = 0; done < size;) {
        // Pieces end on the file's piece boundaries, wherever the copy began in it: a write of
        // whole pages fills them, where one of a page's part would have it zeroed first.
        const std::size_t intoPiece = std::size_t(to + off_t(done)) % kPieceSize;
        // With start_ at 4096 the first piece is 262144 - 4096 = 258048 bytes; those after it are
        // whole until the step ends.
        const std::size_t n = std::min(kPieceSize - intoPiece, size - done);
        read_(buffer_.data(), n, copied_ + done);
        if (checksum_ == Checksum::Take) {
            crc_ = crc32c(crc_, buffer_.data(), n);
        }
        io::fileio::writeAll(fd_, buffer_.data(), n, to + off_t(done), device_);
        done += n;
    }
    // Told only once the whole step is written; this may block or throw, and copied_ then stays at
    // the step's start.
    writeback_.written(to, size);
    copied_ += size;
}

}  // namespace localdb::io
