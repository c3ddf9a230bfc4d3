#include "localdb/ChunkCopy.h"

#include "localdb/Crc32c.h"

#include <algorithm>

namespace localdb {

ChunkCopy::ChunkCopy(Read read, int fd, QString device)
    : read_(std::move(read)),
      fd_(fd),
      device_(std::move(device)),
      buffer_(new char[kPieceSize]),
      writeback_(fd) {}

void ChunkCopy::copy(std::uint64_t from, off_t to, std::size_t size) {
    for (std::size_t done = 0; done < size;) {
        const std::size_t n = std::min(kPieceSize, size - done);
        read_(buffer_.get(), n, from + done);
        crc_ = crc32c(crc_, buffer_.get(), n);
        fileio::writeAll(fd_, buffer_.get(), n, to + off_t(done), device_);
        done += n;
    }
    writeback_.written(to, size);
}

}  // namespace localdb
