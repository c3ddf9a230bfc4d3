// The index of a set's stored bytes, in groups: every chunk comes back as it was appended, on
// both sides of the group boundaries and of the chunk offsets a group's table keeps, in any order
// and with any number of groups kept; one byte changed anywhere in the index is refused, and so is
// a block whose entries do not add up; and the reader's memory stays small whatever the size of
// the set.
#include "localdb/format/ChunkFormat.h"
#include "localdb/io/Crc32c.h"

#include <gtest/gtest.h>
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <functional>
#include <iterator>
#include <map>
#include <numeric>
#include <optional>
#include <random>
#include <vector>

namespace {

using localdb::format::chunks::Chunk;
using localdb::format::chunks::IndexReader;
using localdb::format::chunks::IndexWriter;
namespace chunks = localdb::format::chunks;

// Chunks of a database of 16 KiB pages, in groups of 16 MiB.
constexpr std::uint32_t kSize = 16384;
constexpr std::uint32_t kPerGroup = chunks::chunksPerGroupFor(kSize);

// A set's stored bytes as the index writer leaves them: the bytes it wrote (index blocks, group
// index, footer) at their offsets, the room of the chunks' stored bytes between them left
// unwritten. The reader has no business there: a read there fails the test.
struct Stored {
    std::map<std::uint64_t, std::vector<char>> written;  // by offset
    std::uint64_t length = 0;
    std::uint64_t databaseLength = 0;
    std::uint64_t groupIndexAt = 0;
    std::vector<Chunk> chunks;
    std::uint32_t joinedCrc = 0;  // of the chunks, joined here
    // Reads of index blocks (below the group index) so far.
    mutable std::uint64_t blockReads = 0;

    chunks::StoredRead reader() const {
        return [this](char* buffer, std::size_t size, std::uint64_t offset) {
            if (offset < groupIndexAt && size > 0) {
                ++blockReads;
            }
            while (size > 0) {
                auto it = written.upper_bound(offset);
                if (it == written.begin() ||
                    offset >= std::prev(it)->first + std::prev(it)->second.size()) {
                    ADD_FAILURE() << "read at " << offset << " outside what the index wrote";
                    std::memset(buffer, 0, size);
                    return;
                }
                --it;
                const std::size_t n =
                    std::min<std::uint64_t>(size, it->first + it->second.size() - offset);
                std::memcpy(buffer, it->second.data() + (offset - it->first), n);
                buffer += n;
                size -= n;
                offset += n;
            }
        };
    }

    std::optional<IndexReader> open(std::size_t groupsKept) const {
        return IndexReader::open(reader(), length, databaseLength, groupsKept);
    }

    // The byte at `offset`, which must be one the index wrote.
    char& at(std::uint64_t offset) {
        auto it = std::prev(written.upper_bound(offset));
        return it->second.at(offset - it->first);
    }
    char at(std::uint64_t offset) const { return const_cast<Stored*>(this)->at(offset); }
    void put32(std::uint64_t offset, std::uint32_t value) {
        for (int i = 0; i < 4; ++i) {
            at(offset + i) = char(value >> (8 * i));
        }
    }
    std::uint32_t get32(std::uint64_t offset) const {
        std::uint32_t value = 0;
        for (int i = 3; i >= 0; --i) {
            value = value << 8 | static_cast<unsigned char>(at(offset + i));
        }
        return value;
    }

    // Takes the index's checksums again over its bytes as they now are: each block's in the
    // group index, then the footer's.
    void reseal() {
        std::uint64_t entry = groupIndexAt;
        for (const auto& [offset, bytes] : written) {
            if (offset < groupIndexAt) {
                put32(entry + 12, localdb::io::crc32c(0, bytes.data(), bytes.size()));
                entry += chunks::kGroupEntrySize;
            }
        }
        std::vector<char> tail;
        for (std::uint64_t i = groupIndexAt; i < length - 4; ++i) {
            tail.push_back(at(i));
        }
        put32(length - 4, localdb::io::crc32c(0, tail.data(), tail.size()));
    }
};

// Chunk `i` of `length` bytes takes this many stored bytes: every third one compressed, the others
// stored as they are.
std::uint32_t everyThirdCompressed(std::uint64_t i, std::uint32_t length) {
    return i % 3 == 0 ? length / 2 + std::uint32_t(i % 7) : length;
}

// A set of `count` chunks of `chunkSize` bytes, the last `lastLength`, in groups of `perGroup`,
// each chunk's stored bytes as many as `storedOf` says.
Stored writeSet(std::uint64_t count, std::uint32_t chunkSize, std::uint32_t lastLength,
                std::uint32_t perGroup,
                const std::function<std::uint32_t(std::uint64_t, std::uint32_t)>& storedOf =
                    everyThirdCompressed) {
    Stored s;
    IndexWriter writer(chunkSize, perGroup);
    const IndexWriter::Write write = [&](const char* bytes, std::size_t size) {
        s.written[s.length].assign(bytes, bytes + size);
        s.length += size;
    };
    for (std::uint64_t i = 0; i < count; ++i) {
        if (writer.groupFull()) {
            writer.endGroup(write);
        }
        Chunk c;
        c.offset = s.length;
        c.length = i + 1 == count ? lastLength : chunkSize;
        c.storedLength = storedOf(i, c.length);
        c.crc = std::uint32_t(0x9E3779B9u * (i + 1));
        c.storedCrc = c.raw() ? c.crc : c.crc ^ 0x5A5A5A5Au;
        writer.append(c);
        s.chunks.push_back(c);
        s.length = c.end();
        s.databaseLength += c.length;
        s.joinedCrc = localdb::io::crc32cCombine(s.joinedCrc, c.crc, c.length);
    }
    EXPECT_EQ(writer.joinedCrc(), s.joinedCrc);
    writer.finish(write);
    const std::uint64_t groups = (count + perGroup - 1) / perGroup;
    s.groupIndexAt = s.length - chunks::kIndexFooterSize - groups * chunks::kGroupEntrySize;
    return s;
}

// Each chunk of `s` once: in order, or in an order that jumps between groups.
std::vector<std::uint64_t> orderOf(const Stored& s, bool scattered) {
    std::vector<std::uint64_t> order(s.chunks.size());
    std::iota(order.begin(), order.end(), 0);
    if (scattered) {
        std::shuffle(order.begin(), order.end(), std::mt19937(20261216));
    }
    return order;
}

TEST(LocalDbChunkIndex, EveryChunkComesBackAsItWasAppended) {
    const struct {
        std::uint64_t count;
        std::uint32_t chunkSize;
        std::uint32_t lastLength;
        std::uint32_t perGroup;
    } cases[] = {
        {0, kSize, kSize, 4},
        {1, kSize, 100, 4},
        {4, kSize, kSize, 4},  // one whole group
        {5, kSize, 1, 4},      // a group of one after it
        {11, kSize, 4096, 4},
        {9, chunks::kSmallestChunkSize, 511, 5},
        {10, chunks::kLargestChunkSize, chunks::kLargestChunkSize, 5},
        // A group's table keeps a chunk's offset every 64 chunks: groups of 64 and of 100 put
        // those steps at a group's start and in its middle.
        {128, kSize, kSize, 64},
        {129, kSize, 3000, 64},
        {230, kSize, 777, 100},
        // As the engine writes them: groups of 16 MiB of chunks of 16 KiB, and of 4 KiB (the
        // least it writes).
        {1024, kSize, 9, kPerGroup},
        {2100, kSize, kSize, kPerGroup},
        {4097, chunks::kLeastChunkSize, 100, chunks::chunksPerGroupFor(chunks::kLeastChunkSize)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message()
                     << c.count << " chunks of " << c.chunkSize << " in groups of " << c.perGroup);
        const Stored s = writeSet(c.count, c.chunkSize, c.lastLength, c.perGroup);
        const std::uint64_t groups = (c.count + c.perGroup - 1) / c.perGroup;
        ASSERT_EQ(s.groupIndexAt,
                  s.chunks.empty() ? 0
                                   : s.chunks.back().end() + (c.count - (groups - 1) * c.perGroup) *
                                                                 chunks::kIndexEntrySize);
        for (const std::size_t groupsKept : {std::size_t(1), std::size_t(3)}) {
            for (const bool scattered : {false, true}) {
                SCOPED_TRACE(testing::Message()
                             << groupsKept << " kept, " << (scattered ? "scattered" : "in order"));
                std::optional<IndexReader> index = s.open(groupsKept);
                ASSERT_TRUE(index.has_value());
                ASSERT_EQ(index->size(), c.count);
                EXPECT_EQ(index->chunkSize(), c.chunkSize);
                EXPECT_EQ(index->joinedCrc(), s.joinedCrc);
                s.blockReads = 0;
                for (const std::uint64_t i : orderOf(s, scattered)) {
                    const std::optional<Chunk> chunk = index->at(i);
                    ASSERT_TRUE(chunk.has_value()) << "chunk " << i;
                    ASSERT_EQ(*chunk, s.chunks[i]) << "chunk " << i;
                }
                // In order, each group's block is read once; in any order, once while every
                // group is kept.
                if (!scattered || groupsKept >= groups) {
                    EXPECT_EQ(s.blockReads, groups);
                }
            }
        }
    }
}

// A group of chunks all stored as they are gives each chunk's place from the group index alone,
// no block read, the very place its block holds; a group with a compressed chunk gives none, the
// compressed one the last of its group or the only one, where the stored bytes are one short.
TEST(LocalDbChunkIndex, PlacesInGroupsStoredAsTheyAreAreComputed) {
    const struct {
        const char* label;
        std::uint64_t count;
        std::uint32_t lastLength;
        std::function<std::uint32_t(std::uint64_t, std::uint32_t)> storedOf;
        std::vector<bool> groupsStoredAsIs;
    } cases[] = {
        {"every chunk as it is",
         10,
         100,
         [](std::uint64_t, std::uint32_t l) { return l; },
         {true, true, true}},
        {"the second group's last chunk a byte short",
         12,
         kSize,
         [](std::uint64_t i, std::uint32_t l) { return i == 7 ? l - 1 : l; },
         {true, false, true}},
        {"the set's last chunk compressed",
         9,
         4000,
         [](std::uint64_t i, std::uint32_t l) { return i == 8 ? l / 2 : l; },
         {true, true, false}},
        {"every third compressed", 12, kSize, everyThirdCompressed, {false, false, false}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        const Stored s = writeSet(c.count, kSize, c.lastLength, 4, c.storedOf);
        std::optional<IndexReader> index = s.open(1);
        ASSERT_TRUE(index.has_value());
        EXPECT_EQ(index->everyChunkStoredAsIs(),
                  std::all_of(c.groupsStoredAsIs.begin(), c.groupsStoredAsIs.end(),
                              [](bool b) { return b; }));
        s.blockReads = 0;
        for (std::uint64_t i = 0; i < c.count; ++i) {
            const std::optional<std::uint64_t> place = index->placeStoredAsIs(i);
            if (c.groupsStoredAsIs[i / 4]) {
                ASSERT_TRUE(place.has_value()) << "chunk " << i;
                EXPECT_EQ(*place, s.chunks[i].offset) << "chunk " << i;
                EXPECT_TRUE(s.chunks[i].raw()) << "chunk " << i;
            } else {
                EXPECT_FALSE(place.has_value()) << "chunk " << i;
            }
        }
        EXPECT_EQ(s.blockReads, 0u);
    }
}

// Fewer groups kept than the reads jump between: a group read again comes back the same.
TEST(LocalDbChunkIndex, GroupsReadAgainComeBackTheSame) {
    const Stored s = writeSet(40, kSize, 300, 4);
    std::optional<IndexReader> index = s.open(2);
    ASSERT_TRUE(index.has_value());
    s.blockReads = 0;
    // Two groups in turn stay kept; a third one pushes out the one used longer ago.
    for (const std::uint64_t i : {0, 5, 1, 6, 2, 7}) {
        ASSERT_EQ(index->at(i), s.chunks[i]) << i;
    }
    EXPECT_EQ(s.blockReads, 2u);
    // Group 2 pushes out group 0, group 0 then group 1; group 2 is still kept.
    for (const std::uint64_t i : {9, 3, 10, 8}) {
        ASSERT_EQ(index->at(i), s.chunks[i]) << i;
    }
    EXPECT_EQ(s.blockReads, 4u);
    for (std::uint64_t i = s.chunks.size(); i-- > 0;) {
        ASSERT_EQ(index->at(i), s.chunks[i]) << i;
    }
}

// One byte changed in the group index or the footer: the index does not open. One byte changed
// in a group's index block: the index opens (the group index holds the block's checksum), but
// every chunk of that group is refused, again at each try, while the other groups' still come
// back.
TEST(LocalDbChunkIndex, AnyChangedByteIsRefused) {
    const Stored good = writeSet(11, kSize, 5000, 4);  // groups of 4, 4 and 3
    ASSERT_TRUE(good.open(1).has_value());
    for (std::uint64_t at = good.groupIndexAt; at < good.length; ++at) {
        SCOPED_TRACE(testing::Message()
                     << "byte " << at - good.groupIndexAt << " of the group index and footer");
        for (const int bit : {0x01, 0x80}) {
            Stored bad = good;
            bad.at(at) = char(bad.at(at) ^ bit);
            EXPECT_FALSE(bad.open(1).has_value());
        }
    }

    std::uint64_t groupStart = 0;
    for (const auto& [blockAt, block] : good.written) {
        if (blockAt >= good.groupIndexAt) {
            break;
        }
        const std::uint64_t groupEnd = groupStart + block.size() / chunks::kIndexEntrySize;
        for (std::uint64_t at = blockAt; at < blockAt + block.size(); ++at) {
            SCOPED_TRACE(testing::Message() << "byte " << at - blockAt << " of the block of chunks "
                                            << groupStart << " to " << groupEnd - 1);
            Stored bad = good;
            bad.at(at) = char(bad.at(at) ^ 0x04);
            std::optional<IndexReader> index = bad.open(1);
            ASSERT_TRUE(index.has_value());
            for (int round = 0; round < 2; ++round) {
                for (std::uint64_t i = 0; i < good.chunks.size(); ++i) {
                    if (i >= groupStart && i < groupEnd) {
                        EXPECT_FALSE(index->at(i).has_value()) << "chunk " << i;
                    } else {
                        EXPECT_EQ(index->at(i), good.chunks[i]) << "chunk " << i;
                    }
                }
            }
        }
        groupStart = groupEnd;
    }
    EXPECT_EQ(groupStart, good.chunks.size());
}

// An entry of a block changed and the checksums taken again: the block checks out against the
// group index, but its entries do not add up, and every chunk of its group is refused.
TEST(LocalDbChunkIndex, BlockWhoseEntriesDoNotAddUpIsRefused) {
    const Stored good = writeSet(11, kSize, 5000, 4);  // chunks 4 to 7 in the second group
    const std::uint64_t block = good.chunks[7].end();
    const struct {
        const char* label;
        std::uint64_t chunk;
        std::uint64_t field;  // of its entry
        std::uint32_t add;    // to the field's low 4 bytes
    } cases[] = {
        {"first chunk not at the group's start", 4, 0, 1},
        {"a gap before a chunk's stored bytes", 5, 0, 1},
        {"a chunk's stored bytes over the end of the one's before", 5, 0, std::uint32_t(-1)},
        {"stored bytes running into the next chunk's", 6, 8, 1},
        {"stored bytes more than the chunk's", 7, 8, 1},
        {"last chunk's stored bytes short of the block", 7, 8, std::uint32_t(-1)},
        {"chunk shorter than the chunk size", 5, 12, std::uint32_t(-1)},
        {"chunk longer than the chunk size", 5, 12, 1},
        {"checksum of the chunk's bytes not the group's", 6, 20, 1},
    };
    Stored same = good;
    same.reseal();
    ASSERT_EQ(same.written, good.written);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        Stored bad = good;
        const std::uint64_t field = block + (c.chunk - 4) * chunks::kIndexEntrySize + c.field;
        bad.put32(field, bad.get32(field) + c.add);
        bad.reseal();
        std::optional<IndexReader> index = bad.open(1);
        ASSERT_TRUE(index.has_value());
        EXPECT_EQ(index->joinedCrc(), good.joinedCrc);
        for (std::uint64_t i = 0; i < good.chunks.size(); ++i) {
            if (i >= 4 && i < 8) {
                EXPECT_FALSE(index->at(i).has_value()) << "chunk " << i;
            } else {
                EXPECT_EQ(index->at(i), good.chunks[i]) << "chunk " << i;
            }
        }
    }
}

// A chunk's stored length of 0 in a block, its checksums taken again: every offset still adds up,
// the next chunk's stored bytes taking the bytes it lost, yet the block is refused; the same move
// that leaves it a byte is taken.
TEST(LocalDbChunkIndex, ChunkOfNoStoredBytesIsRefused) {
    // Chunks 5 and 6, of the second group (4 to 7), compressed into 2 and 100 bytes.
    const Stored good = writeSet(11, kSize, 5000, 4, [](std::uint64_t i, std::uint32_t length) {
        return i == 5 ? 2 : i == 6 ? 100 : length;
    });
    const std::uint64_t block = good.chunks[7].end();
    const std::uint64_t fifth = block + 1 * chunks::kIndexEntrySize;
    const std::uint64_t sixth = block + 2 * chunks::kIndexEntrySize;
    ASSERT_EQ(good.get32(fifth + 8), 2u);
    ASSERT_EQ(good.get32(sixth + 8), 100u);
    const struct {
        const char* label;
        std::uint32_t moved;  // from chunk 5 to chunk 6
        bool refused;
    } cases[] = {{"one byte left", 1, false}, {"no byte left", 2, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        Stored bad = good;
        bad.put32(fifth + 8, 2 - c.moved);
        bad.put32(sixth, bad.get32(sixth) - c.moved);
        bad.put32(sixth + 8, 100 + c.moved);
        bad.reseal();
        std::optional<IndexReader> index = bad.open(1);
        ASSERT_TRUE(index.has_value());
        EXPECT_EQ(index->joinedCrc(), good.joinedCrc);
        Chunk fifthChunk = good.chunks[5];
        fifthChunk.storedLength = 2 - c.moved;
        Chunk sixthChunk = good.chunks[6];
        sixthChunk.offset -= c.moved;
        sixthChunk.storedLength += c.moved;
        for (std::uint64_t i = 0; i < good.chunks.size(); ++i) {
            if (i >= 4 && i < 8 && c.refused) {
                EXPECT_FALSE(index->at(i).has_value()) << "chunk " << i;
            } else {
                EXPECT_EQ(index->at(i), i == 5   ? fifthChunk
                                        : i == 6 ? sixthChunk
                                                 : good.chunks[i])
                    << "chunk " << i;
            }
        }
    }
}

// The index read as that of a set of another database length, or shifted within its set.
TEST(LocalDbChunkIndex, IndexOfAnotherSetIsRefused) {
    const Stored good = writeSet(11, kSize, 5000, 4);
    const std::uint64_t lastGroupsFirst = 8;
    // Another number of chunks than the footer's: refused on opening.
    for (const std::int64_t change :
         {std::int64_t(-5000), std::int64_t(kSize), -std::int64_t(kSize)}) {
        SCOPED_TRACE(change);
        Stored bad = good;
        bad.databaseLength += change;
        EXPECT_FALSE(bad.open(1).has_value());
    }
    // As many chunks, the last one of another length: the last group's block is refused, and the
    // groups' checksums join into another than the set's.
    for (const std::int64_t change : {1, -1, -4999}) {
        SCOPED_TRACE(change);
        Stored bad = good;
        bad.databaseLength += change;
        std::optional<IndexReader> index = bad.open(1);
        ASSERT_TRUE(index.has_value());
        EXPECT_NE(index->joinedCrc(), good.joinedCrc);
        EXPECT_EQ(index->at(0), good.chunks[0]);
        EXPECT_FALSE(index->at(lastGroupsFirst).has_value());
        EXPECT_FALSE(index->at(good.chunks.size() - 1).has_value());
    }
    // A byte more before the set's bytes, or after them: the group index no longer begins where
    // the last block ends.
    for (const bool before : {true, false}) {
        SCOPED_TRACE(before ? "shifted" : "one byte longer");
        Stored bad;
        bad.databaseLength = good.databaseLength;
        bad.length = good.length + 1;
        for (const auto& [offset, bytes] : good.written) {
            bad.written[offset + (before ? 1 : 0)] = bytes;
        }
        if (!before) {
            bad.written[good.length] = {'\0'};
        }
        bad.groupIndexAt = good.groupIndexAt + 1;
        EXPECT_FALSE(bad.open(1).has_value());
    }
    // Too short to hold a footer, or the group index its footer states (refused before any of
    // it is read).
    Stored cut = good;
    cut.length = chunks::kIndexFooterSize - 1;
    cut.written = {{0, std::vector<char>(cut.length)}};
    EXPECT_FALSE(cut.open(1).has_value());
    const std::uint64_t keep = chunks::kIndexFooterSize + 2 * chunks::kGroupEntrySize;
    cut.length = keep;
    cut.groupIndexAt = 0;
    cut.written = {{0, std::vector<char>(keep)}};
    for (std::uint64_t i = 0; i < keep; ++i) {
        cut.at(i) = good.at(good.length - keep + i);
    }
    EXPECT_FALSE(cut.open(1).has_value());
}

// The reader holds the group index and the blocks of the groups it keeps: a set of hundreds of
// thousands of chunks (about 6 GiB of database) takes well under a megabyte, and one more group
// takes a few bytes more, not a group's table. (The chunks' stored bytes are not written, only
// room left for them.)
TEST(LocalDbChunkIndex, MemoryStaysSmallAtAnySize) {
    const Stored big = writeSet(400'000, kSize, 1234, kPerGroup);
    const Stored small = writeSet(3 * kPerGroup + 5, kSize, 1234, kPerGroup);
    const std::uint64_t bigGroups = 391;
    const std::uint64_t smallGroups = 4;
    std::optional<IndexReader> index = big.open(1);
    ASSERT_TRUE(index.has_value());
    EXPECT_EQ(index->joinedCrc(), big.joinedCrc);
    const std::size_t opened = index->memory();
    // Groups far apart, each read in turn: the one group kept takes its place.
    for (const std::uint64_t i :
         {std::uint64_t(399'999), std::uint64_t(0), std::uint64_t(200'000)}) {
        ASSERT_EQ(index->at(i), big.chunks[i]) << i;
    }
    EXPECT_EQ(index->memory(), opened);
    EXPECT_LT(opened, std::size_t(256) << 10);

    std::optional<IndexReader> smallIndex = small.open(1);
    ASSERT_TRUE(smallIndex.has_value());
    EXPECT_LE(opened - smallIndex->memory(),
              (bigGroups - smallGroups) * 2 * chunks::kGroupEntrySize);

    // Each group more kept takes about a group's table, 12 bytes a chunk; no more are kept than
    // the set has groups.
    std::optional<IndexReader> four = big.open(4);
    ASSERT_TRUE(four.has_value());
    EXPECT_GE(four->memory() - opened, 3 * kPerGroup * 12);
    EXPECT_LE(four->memory() - opened, 3 * kPerGroup * 14);
    std::optional<IndexReader> allOfSmall = small.open(1000);
    ASSERT_TRUE(allOfSmall.has_value());
    EXPECT_EQ(allOfSmall->memory(), small.open(smallGroups).value().memory());
}

}  // namespace
