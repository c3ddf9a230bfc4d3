#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

// The stored bytes of a version 2 set (BACKUP_FORMAT.md): the database in chunks, each one's
// stored bytes (compressed, or as they are) right after the one before, in groups each ended by
// its index block, then the group index and the footer. Encoding and checking only; the copy and
// the reader do the I/O.
namespace localdb::format::chunks {

// The database's bytes per chunk, all but the last: one page of the database, or 4 KiB where
// its pages are smaller. An integrity check reads the database a page at a time, in the order of
// its b-trees, which grew side by side through the file: a chunk of several pages holds pages of
// several b-trees, and is decompressed once for each (four times on average with chunks of
// 16 KiB), where a chunk of one page is decompressed once for each time its page is read. Below
// 4 KiB the compression loses what chunks this small share: a chunk of 4 KiB compresses as well
// as one of 16 KiB (a few percent larger than zstd -1 of the whole file).
constexpr std::uint32_t kLeastChunkSize = 4096;
constexpr std::uint32_t kMostChunkSize = 65536;  // SQLite's largest page
std::uint32_t chunkSizeFor(std::uint32_t pageSize);
// What a reader takes: a set of chunks of any size in between, as its index footer says.
constexpr std::uint32_t kSmallestChunkSize = 512;
constexpr std::uint32_t kLargestChunkSize = std::uint32_t(1) << 20;
// Each group's chunks are followed by its index block: a writer holds one group's index, a
// reader finds a chunk by one block, whatever the size of the set. A group holds 16 MiB of the
// database, in as many chunks as that takes.
constexpr std::uint64_t kGroupBytes = std::uint64_t(16) << 20;
constexpr std::uint32_t chunksPerGroupFor(std::uint32_t chunkSize) {
    return std::uint32_t(kGroupBytes / chunkSize);
}
constexpr std::uint32_t kMostChunksPerGroup = 65536;
constexpr std::size_t kIndexEntrySize = 24;
constexpr std::size_t kGroupEntrySize = 24;
constexpr std::size_t kIndexFooterSize = 32;

struct Chunk {
    std::uint64_t offset = 0;  // of its stored bytes, from the start of the set's stored bytes
    std::uint32_t storedLength = 0;
    std::uint32_t length = 0;  // of the database's bytes it holds
    std::uint32_t storedCrc = 0;
    std::uint32_t crc = 0;  // of the database's bytes it holds

    // A chunk stored as it is takes exactly its length; a compressed one always less.
    bool raw() const { return storedLength == length; }
    std::uint64_t end() const { return offset + storedLength; }
    bool operator==(const Chunk&) const = default;
};

// The entries of one group as a reader holds them: 12 bytes a chunk and a chunk's offset every 64
// chunks, half what they take on the card (each offset follows from the stored lengths before
// it, each length from the chunk size).
class IndexTable {
public:
    explicit IndexTable(std::uint32_t chunkSize, std::uint64_t firstChunk = 0)
        : chunkSize_(chunkSize), end_(firstChunk) {}

    // The next chunk: its stored bytes right after the one's before, its length the chunk size
    // unless it is the last.
    void append(const Chunk& chunk);
    void reserve(std::uint32_t count) {
        stored_.reserve(count);
        offsets_.reserve((count + kOffsetEvery - 1) / kOffsetEvery);
    }
    std::uint64_t size() const { return stored_.size(); }
    Chunk at(std::uint64_t number) const;
    // Past the last chunk's stored bytes.
    std::uint64_t end() const { return end_; }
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
    std::uint64_t end_;
    std::uint32_t joinedCrc_ = 0;
    std::vector<Entry> stored_;
    std::vector<std::uint64_t> offsets_;  // of chunks 0, 64, 128 ...
};

// Writes the index of the stored bytes as the chunks go out: each group's index block after its
// last chunk, then the group index and the footer.
class IndexWriter {
public:
    using Write = std::function<void(const char*, std::size_t)>;

    IndexWriter(std::uint32_t chunkSize, std::uint32_t chunksPerGroup);

    // The next chunk, whose stored bytes begin right after the chunk or the index block before.
    void append(const Chunk& chunk);
    // Whether the group is whole: its index block goes before the next chunk (endGroup).
    bool groupFull() const { return count_ == chunksPerGroup_; }
    // Writes the index block of the group so far.
    void endGroup(const Write& write);
    // Ends the stored bytes: the last group's index block, the group index, the footer.
    void finish(const Write& write);
    // The checksum of the database's bytes of every chunk appended, joined in order.
    std::uint32_t joinedCrc() const { return joinedCrc_; }

private:
    const std::uint32_t chunkSize_;
    const std::uint32_t chunksPerGroup_;
    std::uint64_t end_ = 0;  // past the last chunk or block written
    std::uint64_t chunks_ = 0;
    std::uint32_t count_ = 0;  // in the group under way
    std::uint32_t groupCrc_ = 0;
    std::uint32_t joinedCrc_ = 0;
    std::vector<char> block_;   // the group's entries so far
    std::vector<char> groups_;  // the group index so far
};

// Reads `size` bytes at `offset` of the set's stored bytes (or throws).
using StoredRead = std::function<void(char* buffer, std::size_t size, std::uint64_t offset)>;

// The index of a set's stored bytes as a reader holds it: the group index whole, and the index
// blocks of the few groups read last.
class IndexReader {
public:
    // The index of a set of `storedLength` stored bytes holding `databaseLength` bytes of the
    // database: nullopt unless its footer and group index check out. Keeps the index blocks of
    // up to `groupsKept` groups (at least one) read last.
    static std::optional<IndexReader> open(StoredRead read, std::uint64_t storedLength,
                                           std::uint64_t databaseLength, std::size_t groupsKept);

    std::uint64_t size() const { return count_; }
    std::uint32_t chunkSize() const { return chunkSize_; }
    // The groups' checksums of the database's bytes, joined in order: the set's, when the
    // groups' are the chunks'.
    std::uint32_t joinedCrc() const { return joinedCrc_; }
    // Chunk `number` (below size()), its group's index block read first unless it is kept:
    // nullopt when the block does not check out.
    std::optional<Chunk> at(std::uint64_t number);
    // Where the stored bytes of chunk `number` (below size()) begin when every chunk of its group
    // is stored as it is, which the group index tells without the group's block: its chunks take
    // as many stored bytes as the database's they hold, and a compressed chunk takes fewer. A
    // place taken on the group index alone is the block's only once the block checks out
    // (at()); nullopt when the group holds a compressed chunk.
    std::optional<std::uint64_t> placeStoredAsIs(std::uint64_t number) const;
    // Whether the group index tells every chunk stored as it is.
    bool everyChunkStoredAsIs() const;
    // The most memory the index takes.
    std::size_t memory() const;

private:
    struct Group {
        std::uint64_t blockAt = 0;
        std::uint64_t firstChunk = 0;
        std::uint32_t count = 0;
        std::uint32_t blockCrc = 0;
        std::uint32_t crc = 0;
        bool storedAsIs = false;  // every chunk of it
    };
    struct Kept {
        std::uint64_t group = UINT64_MAX;
        std::uint64_t lastUse = 0;
        IndexTable table{kLeastChunkSize};  // until a group is loaded
    };

    IndexReader(StoredRead read, std::uint64_t databaseLength, std::uint32_t chunkSize,
                std::uint32_t chunksPerGroup, std::uint64_t count, std::size_t groupsKept)
        : read_(std::move(read)),
          databaseLength_(databaseLength),
          chunkSize_(chunkSize),
          chunksPerGroup_(chunksPerGroup),
          count_(count),
          kept_(groupsKept) {}
    bool load(std::uint64_t group, IndexTable& into);

    StoredRead read_;
    std::uint64_t databaseLength_;
    std::uint32_t chunkSize_;
    std::uint32_t chunksPerGroup_;
    std::uint64_t count_;
    std::uint32_t joinedCrc_ = 0;
    std::vector<Group> groups_;
    std::vector<Kept> kept_;
    std::uint64_t uses_ = 0;
    std::size_t last_ = 0;  // the slot used last
};

}  // namespace localdb::format::chunks
