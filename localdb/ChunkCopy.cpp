#include "localdb/ChunkCopy.h"

#include "localdb/Crc32c.h"
#include "localdb/Deadline.h"
#include "localdb/FileIo.h"
#include "localdb/ProgressHook.h"

#include <algorithm>
#include <cassert>

namespace localdb {

ChunkCopy::ChunkCopy(Read read, int fd, off_t start, QString device, Checksum checksum)
    : read_(std::move(read)),
      fd_(fd),
      start_(start),
      device_(device),
      buffer_(kPieceSize),
      writeback_(fd, start, std::move(device)),
      checksum_(checksum) {}

void ChunkCopy::copyAll(std::uint64_t length, const Deadline& deadline) {
    assert(copied_ == 0);
    progress::report(progress::Point::Planned, progress::chunksFor(length, fileio::kChunkSize));
    long long chunks = 0;
    while (copied_ < length) {
        copyChunk(static_cast<std::size_t>(
            std::min<std::uint64_t>(fileio::kChunkSize, length - copied_)));
        progress::report(progress::Point::ChunkWritten, ++chunks);
        deadline.check();
    }
    assert(copied_ == length);
}

void ChunkCopy::copyChunk(std::size_t size) {
    const off_t to = start_ + off_t(copied_);
    for (std::size_t done = 0; done < size;) {
        // Pieces end on the file's piece boundaries, wherever the copy began in it: a write of
        // whole pages fills them, where one of a page's part would have it zeroed first.
        const std::size_t intoPiece = std::size_t(to + off_t(done)) % kPieceSize;
        const std::size_t n = std::min(kPieceSize - intoPiece, size - done);
        read_(buffer_.data(), n, copied_ + done);
        if (checksum_ == Checksum::Take) {
            crc_ = crc32c(crc_, buffer_.data(), n);
        }
        fileio::writeAll(fd_, buffer_.data(), n, to + off_t(done), device_);
        done += n;
    }
    writeback_.written(to, size);
    copied_ += size;
}

}  // namespace localdb
