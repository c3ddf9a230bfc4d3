#include "localdb/ChunkCopy.h"

#include "localdb/Crc32c.h"
#include "localdb/FileIo.h"

#include <algorithm>

namespace localdb {

ChunkCopy::ChunkCopy(Read read, int fd, off_t start, QString device)
    : read_(std::move(read)),
      fd_(fd),
      device_(device),
      buffer_(new char[kPieceSize]),
      writeback_(fd, start, std::move(device)) {}

void ChunkCopy::copy(std::uint64_t from, off_t to, std::size_t size) {
    for (std::size_t done = 0; done < size;) {
        // Pieces end on the file's piece boundaries, wherever the copy began in it: a write of
        // whole pages fills them, where one of a page's part would have it zeroed first.
        const std::size_t intoPiece = std::size_t(to + off_t(done)) % kPieceSize;
        const std::size_t n = std::min(kPieceSize - intoPiece, size - done);
        read_(buffer_.get(), n, from + done);
        crc_ = crc32c(crc_, buffer_.get(), n);
        fileio::writeAll(fd_, buffer_.get(), n, to + off_t(done), device_);
        done += n;
    }
    writeback_.written(to, size);
}

}  // namespace localdb
