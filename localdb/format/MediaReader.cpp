/*
 * Reads a backup file's sets by position, without ever moving the descriptor's own offset. setAt
 * works from front to back: fixed header part, full header, declared data length, trailer, each
 * read placed by what the step before it decoded. A Set starts out Malformed, so an early return
 * that sets no status reports that. The data between header and trailer is not read here, so Whole
 * says nothing about its contents.
 */
#include "localdb/format/MediaReader.h"

#include "common/Failure.h"
#include "localdb/io/Crc32c.h"
#include "localdb/io/OsError.h"
#include "localdb/messages/ServerMessages.h"

#include <unistd.h>
#include <cerrno>

namespace localdb::format {

MediaReader::MediaReader(int fd, QString device, off_t fileSize)
    : fd_(fd), device_(std::move(device)), fileSize_(fileSize) {}

bool MediaReader::hasMediaHeader() const {
    return format::isMediaHeader(readAt(0, format::kMediaHeaderSize));
}

MediaReader::Set MediaReader::setAt(off_t offset) const {
    Set set;
    const QByteArray fixed = readAt(offset, format::kSetHeaderFixedSize);
    if (fixed.size() < qsizetype(format::kSetHeaderFixedSize)) {
        set.status = Set::Status::CutShort;
        return set;
    }
    const auto headerSize = format::setHeaderSize(fixed);
    if (!headerSize) {
        return set;
    }
    // Read again from the set's start, not from where the fixed part ended: the trailer's checksum
    // covers the header as one run of bytes.
    const QByteArray headerBytes = readAt(offset, *headerSize);
    if (headerBytes.size() < qsizetype(*headerSize)) {
        set.status = Set::Status::CutShort;
        return set;
    }
    const auto header = format::decodeSetHeader(headerBytes);
    if (!header) {
        return set;
    }
    set.header = *header;
    set.dataOffset = offset + off_t(*headerSize);
    // A length beyond what any file can hold is no set at all; one beyond this file's end is
    // a set cut short.
    if (header->dataLength >
        std::uint64_t(INT64_MAX) - std::uint64_t(set.dataOffset) - format::kSetTrailerSize) {
        return set;
    }
    // Cannot overflow, since the test above left room for the trailer too.
    const off_t trailerOffset = set.dataOffset + off_t(header->dataLength);
    set.end = trailerOffset + off_t(format::kSetTrailerSize);
    // A set ending exactly at the file's end is still complete.
    if (set.end > fileSize_) {
        set.status = Set::Status::CutShort;
        return set;
    }
    const auto trailer = format::decodeSetTrailer(readAt(trailerOffset, format::kSetTrailerSize));
    // The trailer repeats the length and carries the header's checksum, which ties it to this
    // header and not another set's.
    if (!trailer || trailer->dataLength != header->dataLength ||
        trailer->headerCrc != io::crc32c(0, headerBytes.constData(), headerBytes.size())) {
        return set;
    }
    set.trailer = *trailer;
    set.status = Set::Status::Whole;
    return set;
}

QByteArray MediaReader::readAt(off_t offset, std::size_t size) const {
    QByteArray bytes(qsizetype(size), Qt::Uninitialized);
    std::size_t got = 0;
    while (got < size) {
        const ssize_t n = ::pread(fd_, bytes.data() + got, size - got, offset + off_t(got));
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n < 0) {
            throw Failure(messages::readFailed(device_, io::osErrorText(errno)));
        }
        if (n == 0) {
            break;
        }
        got += std::size_t(n);
    }
    // Drops the uninitialized tail after a short read; callers detect the end of the file by the
    // size.
    bytes.truncate(qsizetype(got));
    return bytes;
}

}  // namespace localdb::format
