/*
 * Walks the card from its first set to the end of the file, feeding selected byte ranges into one
 * SHA-256 in file order. Each set's own end gives the next set's offset, so one set that is not
 * whole leaves no digest for the card at all.
 */
#include "localdb/card/CardIndexDigest.h"

#include "common/Failure.h"
#include "localdb/format/ChunkFormat.h"
#include "localdb/format/MediaReader.h"
#include "localdb/io/FileIo.h"

#include <QCryptographicHash>

namespace localdb::card {
namespace {

void addBytes(QCryptographicHash& hash, int fd, off_t offset, std::size_t size) {
    QByteArray bytes(qsizetype(size), Qt::Uninitialized);
    io::fileio::readAll(fd, bytes.data(), size, offset, QString());
    hash.addData(bytes);
}

}  // namespace

std::optional<QByteArray> cardIndexDigest(int fd, off_t fileSize) {
    try {
        const format::MediaReader reader(fd, QString(), fileSize);
        if (!reader.hasMediaHeader()) {
            return std::nullopt;
        }
        QCryptographicHash hash(QCryptographicHash::Sha256);
        addBytes(hash, fd, 0, format::kMediaHeaderSize);
        off_t offset = format::MediaReader::firstSetOffset();
        // The body runs before the size is tested, so a card with a media header must also show a
        // whole first set to get a digest.
        do {
            const format::MediaReader::Set set = reader.setAt(offset);
            if (set.status != format::MediaReader::Set::Status::Whole) {
                return std::nullopt;
            }
            addBytes(hash, fd, offset, std::size_t(set.dataOffset - offset));
            const off_t trailer = set.end - off_t(format::kSetTrailerSize);
            // A chunked set with less data than a footer's size contributes only its header and
            // trailer.
            if (set.header.version == format::kChunkedSetVersion &&
                set.header.dataLength >= format::chunks::kIndexFooterSize) {
                addBytes(hash, fd, trailer - off_t(format::chunks::kIndexFooterSize),
                         format::chunks::kIndexFooterSize);
            }
            addBytes(hash, fd, trailer, format::kSetTrailerSize);
            offset = set.end;
        } while (offset < fileSize);
        return hash.result();
    } catch (const Failure&) {
        // Only Failure becomes an empty result; other exceptions, such as a failed allocation,
        // reach the caller.
        return std::nullopt;
    }
}

}  // namespace localdb::card
