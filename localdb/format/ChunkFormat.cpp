/*
 * Writes and reads the index that locates and checksums each chunk of a set's stored bytes. On the
 * way out, IndexWriter gathers a group's entries, emits them as a block after the group's chunks,
 * and ends with the group index and footer. On the way in, IndexReader::open works backwards from
 * the footer and checks the group index; at() then loads a group's block on demand into an
 * IndexTable. Checksums of consecutive chunks are combined rather than recomputed, so chunks must
 * be appended in database order, with no gap in their stored bytes.
 */
#include "localdb/format/ChunkFormat.h"

#include "localdb/io/Crc32c.h"
#include "localdb/io/LittleEndian.h"

#include <algorithm>
#include <cassert>
#include <cstring>

namespace localdb::format::chunks {
namespace {

constexpr char kIndexMagic[8] = {'L', 'D', 'B', 'I', 'N', 'D', 'E', 'X'};

}  // namespace

// A page size of 1024 gives chunks of 4096, while 8192 stays as it is.
std::uint32_t chunkSizeFor(std::uint32_t pageSize) {
    return std::clamp(pageSize, kLeastChunkSize, kMostChunkSize);
}

void IndexTable::append(const Chunk& chunk) {
    // A chunk shorter than the chunk size can only be the last, since at() assumes the full length
    // for all the others.
    assert(chunk.offset == end_ && (stored_.empty() || lastLength_ == chunkSize_));
    if (stored_.size() % kOffsetEvery == 0) {
        offsets_.push_back(chunk.offset);
    }
    stored_.push_back({chunk.storedLength, chunk.storedCrc, chunk.crc});
    lastLength_ = chunk.length;
    end_ = chunk.end();
    // Combining needs only the two checksums and the length of the second part, so the database's
    // bytes are not read again.
    joinedCrc_ = io::crc32cCombine(joinedCrc_, chunk.crc, chunk.length);
}

Chunk IndexTable::at(std::uint64_t number) const {
    assert(number < stored_.size());
    // Starts from the nearest kept offset and adds stored lengths: for chunk 130 it takes
    // offsets_[2], that of chunk 128, and adds the lengths of 128 and 129. At most 63 additions
    // are needed.
    std::uint64_t offset = offsets_[number / kOffsetEvery];
    for (std::uint64_t i = number / kOffsetEvery * kOffsetEvery; i < number; ++i) {
        offset += stored_[i].storedLength;
    }
    const Entry& e = stored_[number];
    const std::uint32_t length = number + 1 == stored_.size() ? lastLength_ : chunkSize_;
    return Chunk{offset, e.storedLength, length, e.storedCrc, e.crc};
}

namespace {

void encodeEntry(const Chunk& c, char* p) {
    io::le::put64(p, c.offset);
    io::le::put32(p + 8, c.storedLength);
    io::le::put32(p + 12, c.length);
    io::le::put32(p + 16, c.storedCrc);
    io::le::put32(p + 20, c.crc);
}

Chunk decodeEntry(const char* p) {
    return Chunk{io::le::get64(p), io::le::get32(p + 8), io::le::get32(p + 12),
                 io::le::get32(p + 16), io::le::get32(p + 20)};
}

}  // namespace

IndexWriter::IndexWriter(std::uint32_t chunkSize, std::uint32_t chunksPerGroup)
    : chunkSize_(chunkSize), chunksPerGroup_(chunksPerGroup) {
    assert(chunksPerGroup >= 1 && chunksPerGroup <= kMostChunksPerGroup);
    block_.reserve(std::size_t(chunksPerGroup) * kIndexEntrySize);
}

void IndexWriter::append(const Chunk& chunk) {
    assert(chunk.offset == end_ && !groupFull() && chunk.length <= chunkSize_);
    block_.resize(block_.size() + kIndexEntrySize);
    encodeEntry(chunk, block_.data() + block_.size() - kIndexEntrySize);
    end_ = chunk.end();
    ++count_;
    ++chunks_;
    groupCrc_ = io::crc32cCombine(groupCrc_, chunk.crc, chunk.length);
    joinedCrc_ = io::crc32cCombine(joinedCrc_, chunk.crc, chunk.length);
}

// An empty group writes nothing, so finish() may follow directly on a group that was just ended.
void IndexWriter::endGroup(const Write& write) {
    if (count_ == 0) {
        return;
    }
    const std::size_t at = groups_.size();
    groups_.resize(at + kGroupEntrySize);
    char* entry = groups_.data() + at;
    // At this point end_ is where the last chunk stops, which is where the block begins. It moves
    // past the block only after the write, so that the next group's first chunk starts there.
    io::le::put64(entry, end_);
    io::le::put32(entry + 8, count_);
    io::le::put32(entry + 12, io::crc32c(0, block_.data(), block_.size()));
    io::le::put32(entry + 16, groupCrc_);
    io::le::put32(entry + 20, 0);
    write(block_.data(), block_.size());
    end_ += block_.size();
    block_.clear();
    count_ = 0;
    groupCrc_ = 0;
}

void IndexWriter::finish(const Write& write) {
    endGroup(write);
    char footer[kIndexFooterSize];
    std::memcpy(footer, kIndexMagic, 8);
    io::le::put64(footer + 8, chunks_);
    io::le::put32(footer + 16, chunkSize_);
    io::le::put32(footer + 20, chunksPerGroup_);
    io::le::put32(footer + 24, 0);
    // One checksum covers the group index and the footer up to the checksum itself, which ties the
    // two together.
    io::le::put32(footer + 28, io::crc32c(io::crc32c(0, groups_.data(), groups_.size()), footer,
                                          kIndexFooterSize - 4));
    write(groups_.data(), groups_.size());
    write(footer, kIndexFooterSize);
    end_ += groups_.size() + kIndexFooterSize;
}

std::optional<IndexReader> IndexReader::open(StoredRead read, std::uint64_t storedLength,
                                             std::uint64_t databaseLength, std::size_t groupsKept) {
    if (storedLength < kIndexFooterSize) {
        return std::nullopt;
    }
    char footer[kIndexFooterSize];
    read(footer, kIndexFooterSize, storedLength - kIndexFooterSize);
    const std::uint64_t count = io::le::get64(footer + 8);
    const std::uint32_t chunkSize = io::le::get32(footer + 16);
    const std::uint32_t perGroup = io::le::get32(footer + 20);
    // The chunk size is range-checked before the division, so it cannot be zero there. The count
    // must be the length rounded up to whole chunks: 10000 bytes in chunks of 4096 need 2 + 1 = 3.
    if (std::memcmp(footer, kIndexMagic, 8) != 0 || chunkSize < kSmallestChunkSize ||
        chunkSize > kLargestChunkSize || perGroup == 0 || perGroup > kMostChunksPerGroup ||
        count != databaseLength / chunkSize + (databaseLength % chunkSize != 0 ? 1 : 0)) {
        return std::nullopt;
    }
    // A group index the stored bytes cannot hold is refused before any of it is read.
    const std::uint64_t groupCount = (count + perGroup - 1) / perGroup;
    if (groupCount > (storedLength - kIndexFooterSize) / kGroupEntrySize) {
        return std::nullopt;
    }
    const std::uint64_t groupsAt = storedLength - kIndexFooterSize - groupCount * kGroupEntrySize;
    std::vector<char> entries(std::size_t(groupCount * kGroupEntrySize));
    read(entries.data(), entries.size(), groupsAt);
    if (io::le::get32(footer + 28) !=
        io::crc32c(io::crc32c(0, entries.data(), entries.size()), footer, kIndexFooterSize - 4)) {
        return std::nullopt;
    }
    // At least one slot is kept even for an empty set or a groupsKept of 0, because at() looks at
    // kept_[last_] without asking.
    IndexReader index(
        std::move(read), databaseLength, chunkSize, perGroup, count,
        std::size_t(std::max<std::uint64_t>(std::min<std::uint64_t>(groupCount, groupsKept), 1)));
    index.groups_.reserve(std::size_t(groupCount));
    const std::uint64_t groupBytes = std::uint64_t(perGroup) * chunkSize;
    std::uint64_t firstChunk = 0;
    for (std::uint64_t g = 0; g < groupCount; ++g) {
        const char* e = entries.data() + g * kGroupEntrySize;
        Group group{io::le::get64(e), firstChunk, io::le::get32(e + 8), io::le::get32(e + 12),
                    io::le::get32(e + 16)};
        const bool last = g + 1 == groupCount;
        // The last group holds the rest: 10 chunks at 4 a group give 4, 4 and 2. In the test
        // below, the order of comparisons matters: each unsigned subtraction follows the check
        // that keeps it from wrapping.
        const std::uint64_t expected = last ? count - g * perGroup : perGroup;
        // Each chunk takes a byte at least; the block its entries.
        if (group.count != expected || group.blockAt < firstChunk ||
            group.blockAt - firstChunk < group.count || group.blockAt > groupsAt ||
            groupsAt - group.blockAt < group.count * kIndexEntrySize ||
            io::le::get32(e + 20) != 0) {
            return std::nullopt;
        }
        const std::uint64_t length = last ? databaseLength - g * groupBytes : groupBytes;
        group.storedAsIs = group.blockAt - firstChunk == length;
        index.joinedCrc_ = io::crc32cCombine(index.joinedCrc_, group.crc, length);
        // The next group's chunks begin right after this group's block.
        firstChunk = group.blockAt + group.count * kIndexEntrySize;
        index.groups_.push_back(group);
    }
    // The last block must end exactly where the group index starts, so no stored byte is left
    // unaccounted for.
    if (firstChunk != groupsAt) {
        return std::nullopt;
    }
    return index;
}

std::optional<Chunk> IndexReader::at(std::uint64_t number) {
    assert(number < count_);
    const std::uint64_t group = number / chunksPerGroup_;
    const std::uint64_t within = number % chunksPerGroup_;
    // Reads in sequence mostly stay in one group, so the slot used last is tried before the
    // search.
    if (kept_[last_].group != group) {
        std::size_t slot = 0;
        for (std::size_t i = 0; i < kept_.size(); ++i) {
            if (kept_[i].group == group) {
                slot = i;
                break;
            }
            // Without a match the slot with the oldest use is taken; slots never used have lastUse
            // 0 and so go first.
            if (kept_[i].lastUse < kept_[slot].lastUse) {
                slot = i;
            }
        }
        if (kept_[slot].group != group) {
            // The slot names no group while it loads, so after a failed check or a throwing read a
            // later call loads again instead of trusting it.
            kept_[slot].group = UINT64_MAX;
            if (!load(group, kept_[slot].table)) {
                return std::nullopt;
            }
            kept_[slot].group = group;
        }
        last_ = slot;
    }
    kept_[last_].lastUse = ++uses_;
    return kept_[last_].table.at(within);
}

std::optional<std::uint64_t> IndexReader::placeStoredAsIs(std::uint64_t number) const {
    assert(number < count_);
    const Group& group = groups_[number / chunksPerGroup_];
    if (!group.storedAsIs) {
        return std::nullopt;
    }
    // In a group stored as it is, offsets are plain multiples: its chunk 3, at 4096 bytes each,
    // lies 12288 past firstChunk.
    return group.firstChunk + number % chunksPerGroup_ * std::uint64_t(chunkSize_);
}

bool IndexReader::everyChunkStoredAsIs() const {
    return std::all_of(groups_.begin(), groups_.end(), [](const Group& g) { return g.storedAsIs; });
}

bool IndexReader::load(std::uint64_t number, IndexTable& into) {
    const Group& group = groups_[number];
    std::vector<char> block(group.count * kIndexEntrySize);
    read_(block.data(), block.size(), group.blockAt);
    if (io::crc32c(0, block.data(), block.size()) != group.blockCrc) {
        return false;
    }
    // Built aside and moved into the slot only once every check has passed.
    IndexTable table(chunkSize_, group.firstChunk);
    table.reserve(group.count);
    const std::uint64_t firstChunk = number * chunksPerGroup_;
    for (std::uint32_t i = 0; i < group.count; ++i) {
        const Chunk c = decodeEntry(block.data() + std::size_t(i) * kIndexEntrySize);
        const bool last = firstChunk + i + 1 == count_;
        // Only the set's last chunk may be short: with 10000 bytes and 3 chunks it holds 10000 - 2
        // * 4096 = 1808.
        const std::uint64_t length =
            last ? databaseLength_ - (count_ - 1) * std::uint64_t(chunkSize_) : chunkSize_;
        // A chunk stored as it is has the one checksum twice.
        if (c.offset != table.end() || c.length != length || c.storedLength == 0 ||
            c.storedLength > c.length || (c.raw() && c.storedCrc != c.crc) ||
            c.end() > group.blockAt) {
            return false;
        }
        table.append(c);
    }
    // The entries must fill the space up to the block and join to the checksum the group index
    // gives.
    if (table.end() != group.blockAt || table.joinedCrc() != group.crc) {
        return false;
    }
    into = std::move(table);
    return true;
}

std::size_t IndexReader::memory() const {
    // Twelve bytes an entry plus an eight-byte offset for every 64 chunks, rounded up: 4096 chunks
    // take 49152 + 512 bytes.
    const std::size_t perGroup =
        std::size_t(chunksPerGroup_) * 12 + (chunksPerGroup_ + 63) / 64 * sizeof(std::uint64_t);
    return groups_.capacity() * sizeof(Group) + kept_.size() * (sizeof(Kept) + perGroup);
}

}  // namespace localdb::format::chunks
