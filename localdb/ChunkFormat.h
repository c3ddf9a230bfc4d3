#pragma once

#include <QByteArray>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

// The stored bytes of a version 2 set (BACKUP_FORMAT.md): the database in chunks, each a frame
// header and the chunk's stored bytes (compressed, or as they are), then the chunk index and
// its footer. Encoding and checking only; the copy and the reader do the I/O.
namespace localdb::chunks {

// The database's bytes per chunk, all but the last: small enough that a page wanted by a reader
// (a verify's integrity check looks its index entries up all over the file) costs little to
// decompress, large enough that compression finds its repeats (a few percent larger than
// zstd -1 of the whole file).
constexpr std::uint32_t kChunkSize = std::uint32_t(16) << 10;
// What a reader takes: a set of chunks of any size in between, as its index footer says.
constexpr std::uint32_t kSmallestChunkSize = 512;
constexpr std::uint32_t kLargestChunkSize = std::uint32_t(1) << 20;
constexpr std::size_t kFrameHeaderSize = 16;
constexpr std::size_t kIndexEntrySize = 24;
constexpr std::size_t kIndexFooterSize = 24;

struct Chunk {
    std::uint64_t offset = 0;  // of its frame, from the start of the set's stored bytes
    std::uint32_t storedLength = 0;
    std::uint32_t length = 0;  // of the database's bytes it holds
    std::uint32_t storedCrc = 0;
    std::uint32_t crc = 0;  // of the database's bytes it holds

    // A chunk stored as it is takes exactly its length; a compressed one always less.
    bool raw() const { return storedLength == length; }
    bool operator==(const Chunk&) const = default;
};

void encodeFrameHeader(const Chunk& chunk, char* out);  // kFrameHeaderSize bytes
// The frame header's fields for a frame found at `offset`.
Chunk decodeFrameHeader(const char* in, std::uint64_t offset);

// The index and its footer, which end the set's stored bytes.
QByteArray encodeIndex(const std::vector<Chunk>& chunks);

struct IndexFooter {
    std::uint64_t count = 0;
    std::uint32_t chunkSize = 0;
};
// Checked for its magic only: its checksum covers the entries too.
std::optional<IndexFooter> decodeIndexFooter(const QByteArray& footer);

// The entries and footer read back (`bytes`), for a set of `storedLength` stored bytes
// holding `databaseLength` bytes of the database: nullopt unless the checksum is good and the
// chunks lie one after the other up to the index, each of the footer's chunk size (one a reader
// takes) but the last.
struct Index {
    std::uint32_t chunkSize = 0;
    std::vector<Chunk> chunks;
};
std::optional<Index> decodeIndex(const QByteArray& bytes, std::uint64_t storedLength,
                                 std::uint64_t databaseLength);

}  // namespace localdb::chunks
