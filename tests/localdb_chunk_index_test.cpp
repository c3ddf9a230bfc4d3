// The chunk index as the engine holds it, a few bytes a chunk: every chunk comes back as it was
// appended, on both sides of the offsets it keeps and of the blocks it is written and read in,
// and an index written reads back only when every entry and the footer check out.
#include "localdb/ChunkFormat.h"
#include "localdb/Crc32c.h"

#include <gtest/gtest.h>
#include <cstdint>
#include <cstring>
#include <optional>
#include <vector>

namespace {

using localdb::chunks::Chunk;
using localdb::chunks::IndexTable;
namespace chunks = localdb::chunks;

constexpr std::uint32_t kSize = chunks::kChunkSize;

// `count` chunks one after the other, every third one compressed, the last `lastLength` long.
std::vector<Chunk> chunksOf(std::uint64_t count, std::uint32_t lastLength) {
    std::vector<Chunk> made;
    std::uint64_t offset = 0;
    for (std::uint64_t i = 0; i < count; ++i) {
        Chunk c;
        c.offset = offset;
        c.length = i + 1 == count ? lastLength : kSize;
        c.storedLength = i % 3 == 0 ? c.length / 2 + std::uint32_t(i % 7) : c.length;
        c.crc = std::uint32_t(0x9E3779B9u * (i + 1));
        c.storedCrc = c.storedLength == c.length ? c.crc : c.crc ^ 0x5A5A5A5Au;
        offset += chunks::kFrameHeaderSize + c.storedLength;
        made.push_back(c);
    }
    return made;
}

struct Written {
    std::vector<char> stored;  // the frames' room (not written here), then the index
    std::uint64_t databaseLength = 0;
};

Written writeOut(const std::vector<Chunk>& made) {
    IndexTable table;
    Written w;
    for (const Chunk& c : made) {
        table.append(c);
        w.databaseLength += c.length;
    }
    w.stored.resize(made.empty()
                        ? 0
                        : made.back().offset + chunks::kFrameHeaderSize + made.back().storedLength);
    chunks::writeIndex(table, [&](const char* bytes, std::size_t size) {
        w.stored.insert(w.stored.end(), bytes, bytes + size);
    });
    return w;
}

std::optional<IndexTable> readBack(const Written& w) {
    return chunks::readIndex(
        [&](char* buffer, std::size_t size, std::uint64_t offset) {
            ASSERT_LE(offset + size, w.stored.size());
            std::memcpy(buffer, w.stored.data() + offset, size);
        },
        w.stored.size(), w.databaseLength);
}

TEST(LocalDbChunkIndex, EveryChunkComesBackAsItWasWrittenAndRead) {
    const struct {
        std::uint64_t count;
        std::uint32_t lastLength;
    } cases[] = {{0, kSize}, {1, 100}, {63, kSize}, {64, 1}, {65, 4096}, {513, kSize}, {1500, 777}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.count);
        const std::vector<Chunk> made = chunksOf(c.count, c.lastLength);
        IndexTable table;
        std::uint32_t joined = 0;
        for (const Chunk& chunk : made) {
            table.append(chunk);
            joined = localdb::crc32cCombine(joined, chunk.crc, chunk.length);
        }
        ASSERT_EQ(table.size(), made.size());
        for (std::uint64_t i = 0; i < made.size(); ++i) {
            ASSERT_EQ(table.at(i), made[i]) << "chunk " << i;
        }
        EXPECT_EQ(table.joinedCrc(), joined);

        const Written w = writeOut(made);
        const std::optional<IndexTable> read = readBack(w);
        ASSERT_TRUE(read.has_value());
        ASSERT_EQ(read->size(), made.size());
        for (std::uint64_t i = 0; i < made.size(); ++i) {
            ASSERT_EQ(read->at(i), made[i]) << "chunk " << i;
        }
        EXPECT_EQ(read->joinedCrc(), joined);
        // A little over half what the entries take on the card: 13 bytes a chunk at most.
        EXPECT_LE(read->memory(), made.size() * 13 + 64);
    }
}

// One byte changed anywhere in the index or its footer, or the index read as part of a set of
// another size or database length: not an index.
TEST(LocalDbChunkIndex, AnyChangeIsRefused) {
    const std::vector<Chunk> made = chunksOf(600, 5000);
    const Written good = writeOut(made);
    const std::size_t indexAt =
        good.stored.size() - chunks::kIndexFooterSize - made.size() * chunks::kIndexEntrySize;
    for (const std::size_t at : {indexAt, indexAt + 9, indexAt + 512 * chunks::kIndexEntrySize + 3,
                                 good.stored.size() - chunks::kIndexFooterSize,
                                 good.stored.size() - 9, good.stored.size() - 1}) {
        SCOPED_TRACE(at);
        Written bad = good;
        bad.stored[at] = char(bad.stored[at] ^ 0x10);
        EXPECT_FALSE(readBack(bad).has_value());
    }
    Written longer = good;
    longer.databaseLength += 1;
    EXPECT_FALSE(readBack(longer).has_value());
    Written shifted = good;
    shifted.stored.insert(shifted.stored.begin(), 0);
    EXPECT_FALSE(readBack(shifted).has_value());
}

}  // namespace
