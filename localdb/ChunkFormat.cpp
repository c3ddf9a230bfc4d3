#include "localdb/ChunkFormat.h"

#include "localdb/Crc32c.h"
#include "localdb/LittleEndian.h"

#include <cstring>

namespace localdb::chunks {
namespace {

constexpr char kIndexMagic[8] = {'L', 'D', 'B', 'I', 'N', 'D', 'E', 'X'};

}  // namespace

void encodeFrameHeader(const Chunk& chunk, char* out) {
    le::put32(out, chunk.storedLength);
    le::put32(out + 4, chunk.length);
    le::put32(out + 8, chunk.storedCrc);
    le::put32(out + 12, chunk.crc);
}

Chunk decodeFrameHeader(const char* in, std::uint64_t offset) {
    return Chunk{offset, le::get32(in), le::get32(in + 4), le::get32(in + 8), le::get32(in + 12)};
}

QByteArray encodeIndex(const std::vector<Chunk>& chunks) {
    QByteArray out(qsizetype(chunks.size() * kIndexEntrySize + kIndexFooterSize), '\0');
    char* p = out.data();
    for (const Chunk& c : chunks) {
        le::put64(p, c.offset);
        le::put32(p + 8, c.storedLength);
        le::put32(p + 12, c.length);
        le::put32(p + 16, c.storedCrc);
        le::put32(p + 20, c.crc);
        p += kIndexEntrySize;
    }
    std::memcpy(p, kIndexMagic, 8);
    le::put64(p + 8, chunks.size());
    le::put32(p + 16, kChunkSize);
    le::put32(p + 20, crc32c(0, out.constData(), std::size_t(out.size()) - 4));
    return out;
}

std::optional<IndexFooter> decodeIndexFooter(const QByteArray& footer) {
    if (footer.size() != qsizetype(kIndexFooterSize) ||
        std::memcmp(footer.constData(), kIndexMagic, 8) != 0) {
        return std::nullopt;
    }
    return IndexFooter{le::get64(footer.constData() + 8), le::get32(footer.constData() + 16)};
}

std::optional<Index> decodeIndex(const QByteArray& bytes, std::uint64_t storedLength,
                                 std::uint64_t databaseLength) {
    if (bytes.size() < qsizetype(kIndexFooterSize)) {
        return std::nullopt;
    }
    const auto footer = decodeIndexFooter(bytes.right(qsizetype(kIndexFooterSize)));
    const std::size_t entriesSize = std::size_t(bytes.size()) - kIndexFooterSize;
    if (!footer || footer->chunkSize < kSmallestChunkSize ||
        footer->chunkSize > kLargestChunkSize || footer->count * kIndexEntrySize != entriesSize ||
        le::get32(bytes.constData() + bytes.size() - 4) !=
            crc32c(0, bytes.constData(), std::size_t(bytes.size()) - 4)) {
        return std::nullopt;
    }
    std::vector<Chunk> chunks;
    chunks.reserve(footer->count);
    std::uint64_t frameAt = 0;
    std::uint64_t covered = 0;
    for (std::uint64_t i = 0; i < footer->count; ++i) {
        const char* p = bytes.constData() + i * kIndexEntrySize;
        const Chunk c{le::get64(p), le::get32(p + 8), le::get32(p + 12), le::get32(p + 16),
                      le::get32(p + 20)};
        const bool last = i + 1 == footer->count;
        if (c.offset != frameAt || c.storedLength > c.length || c.length == 0 ||
            c.length > footer->chunkSize || (!last && c.length != footer->chunkSize)) {
            return std::nullopt;
        }
        frameAt += kFrameHeaderSize + c.storedLength;
        covered += c.length;
        chunks.push_back(c);
    }
    if (covered != databaseLength || frameAt + std::uint64_t(bytes.size()) != storedLength) {
        return std::nullopt;
    }
    return Index{footer->chunkSize, std::move(chunks)};
}

}  // namespace localdb::chunks
