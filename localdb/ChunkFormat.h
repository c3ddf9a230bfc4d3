#pragma once

#include <QByteArray>
#include <cstddef>
#include <cstdint>
#include <functional>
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

// The chunk index as a copy or a reader holds it: 12 bytes a chunk and a frame offset every 64
// chunks, half what its entries take on the card (each offset follows from the stored lengths
// before it, each length from the chunk size), so that a set of many gigabytes keeps the
// engine's memory small.
class IndexTable {
public:
    explicit IndexTable(std::uint32_t chunkSize = kChunkSize) : chunkSize_(chunkSize) {}

    // The next chunk: its frame right after the one before, its length the chunk size unless it
    // is the last.
    void append(const Chunk& chunk);
    // Room for `count` chunks in all, taken at once rather than doubled as they come.
    void reserve(std::uint64_t count) {
        stored_.reserve(count);
        offsets_.reserve((count + kOffsetEvery - 1) / kOffsetEvery);
    }
    std::uint64_t size() const { return stored_.size(); }
    Chunk at(std::uint64_t number) const;
    std::uint32_t chunkSize() const { return chunkSize_; }
    // The checksum of the database's bytes of every chunk, joined in order.
    std::uint32_t joinedCrc() const { return joinedCrc_; }
    std::size_t memory() const {
        return stored_.capacity() * sizeof(Entry) + offsets_.capacity() * sizeof(std::uint64_t);
    }

private:
    struct Entry {
        std::uint32_t storedLength;
        std::uint32_t storedCrc;
        std::uint32_t crc;
    };
    static constexpr std::uint64_t kOffsetEvery = 64;

    std::uint32_t chunkSize_;
    std::uint32_t lastLength_ = 0;
    std::uint64_t end_ = 0;  // past the last frame
    std::uint32_t joinedCrc_ = 0;
    std::vector<Entry> stored_;
    std::vector<std::uint64_t> offsets_;  // of chunks 0, 64, 128 ...
};

// Writes the index and its footer, which end the set's stored bytes, a few hundred entries at
// a time through `write`.
void writeIndex(const IndexTable& index,
                const std::function<void(const char*, std::size_t)>& write);

struct IndexFooter {
    std::uint64_t count = 0;
    std::uint32_t chunkSize = 0;
};
// Checked for its magic only: its checksum covers the entries too.
std::optional<IndexFooter> decodeIndexFooter(const QByteArray& footer);

// Reads `size` bytes at `offset` of the set's stored bytes (or throws).
using StoredRead = std::function<void(char* buffer, std::size_t size, std::uint64_t offset)>;

// The index of a set of `storedLength` stored bytes holding `databaseLength` bytes of the
// database, read a few hundred entries at a time: nullopt unless the footer's magic and checksum
// are good and the chunks lie one after the other up to the index, each of the footer's chunk
// size (one a reader takes) but the last.
std::optional<IndexTable> readIndex(const StoredRead& read, std::uint64_t storedLength,
                                    std::uint64_t databaseLength);

}  // namespace localdb::chunks
