#include "localdb/card/SetReader.h"

#include "common/Failure.h"
#include "localdb/io/Crc32c.h"
#include "localdb/io/FileIo.h"
#include "localdb/io/MappedRange.h"
#include "localdb/io/OsError.h"
#include "localdb/io/Zstd.h"
#include "localdb/messages/ServerMessages.h"

#include <algorithm>
#include <cassert>
#include <cstring>

namespace localdb::card {
namespace {

constexpr std::uint64_t kReadAhead = std::uint64_t(256) << 10;
// The index blocks a look-up keeps, 12 KiB each. An integrity check sweeps the file once for
// each b-tree, its look-ups in a few places at a time; a copy goes from one group to the next
// and keeps one.
constexpr std::size_t kLookupGroups = 32;

}  // namespace

SetReader::SetReader(int fd, const format::MediaReader::Set& set, QString device, Use use,
                     const io::MappedRange* mapped)
    : fd_(fd), set_(set), device_(std::move(device)), mapped_(mapped), use_(use) {
    if (set_.header.version != format::kChunkedSetVersion) {
        return;
    }
    index_ = format::chunks::IndexReader::open(
        [this](char* buffer, std::size_t size, std::uint64_t offset) {
            io::fileio::readAll(fd_, buffer, size, set_.dataOffset + off_t(offset), device_);
        },
        set_.header.dataLength, set_.header.databaseLength, use == Use::Copy ? 1 : kLookupGroups);
    // The groups' checksums must make up the set's, as each group's block is checked to make
    // up its group's: each chunk given is then checked against the very bytes the trailer was
    // sealed over.
    if (!index_ || index_->joinedCrc() != set_.trailer.dataCrc) {
        damaged();
    }
    chunkSize_ = index_->chunkSize();
    chunked_ = true;
    decompressor_ = std::make_unique<io::zstd::Decompressor>();
}

SetReader::~SetReader() = default;

format::chunks::Chunk SetReader::entry(std::uint64_t number) {
    const std::optional<format::chunks::Chunk> c = index_->at(number);
    if (!c) {
        damaged();
    }
    return *c;
}

void SetReader::damaged() const {
    throw Failure(messages::damagedPage(set_.header.database), FailureKind::DataDamaged);
}

void SetReader::read(void* buffer, std::size_t length, std::uint64_t offset) {
    if (set_.header.version != format::kChunkedSetVersion) {
        io::fileio::readAll(fd_, buffer, length, set_.dataOffset + off_t(offset), device_);
        return;
    }
    assert(use_ == Use::Copy);
    auto* out = static_cast<char*>(buffer);
    while (length > 0) {
        const std::uint64_t number = offset / chunkSize_;
        const std::size_t within = std::size_t(offset % chunkSize_);
        if (number >= index_->size()) {
            throw Failure(messages::readFailed(device_, io::endOfFileText()));
        }
        const format::chunks::Chunk c = entry(number);
        std::size_t n = std::min<std::size_t>(length, c.length - within);
        if (within == 0 && n == c.length && c.raw() && !readAhead(c)) {
            n = copyRawRun(number, out, length);
        } else if (within == 0 && n == c.length) {
            giveChunk(number, out);
        } else {
            // A piece of a chunk: the chunk is read and checked whole.
            if (part_.empty()) {
                part_.resize(chunkSize_);
            }
            giveChunk(number, part_.data());
            std::memcpy(out, part_.data() + within, n);
        }
        out += n;
        offset += n;
        length -= n;
    }
}

bool SetReader::readAhead(const format::chunks::Chunk& c) const {
    return c.offset >= aheadFrom_ && c.end() <= aheadFrom_ + ahead_.size();
}

const char* SetReader::readStored(const format::chunks::Chunk& want) {
    const std::uint64_t size = want.storedLength;
    if (use_ == Use::Lookup) {
        stored_.resize(size);
        if (mapped_ != nullptr) {
            mapped_->copy(stored_.data(), size, want.offset);
        } else {
            io::fileio::readAll(fd_, stored_.data(), size, set_.dataOffset + off_t(want.offset),
                                device_);
        }
        return stored_.data();
    }
    // A copy reads the stored bytes in large reads, as a copy of a raw set does, not a chunk at
    // a time; a chunk that is not the next one after the last (a pass that checks only some)
    // is read alone.
    const bool next = want.offset == nextStored_;
    nextStored_ = want.end();
    if (!readAhead(want)) {
        const std::uint64_t left = set_.header.dataLength - want.offset;
        ahead_.resize(
            std::size_t(std::min(left, std::max<std::uint64_t>(size, next ? kReadAhead : 0))));
        aheadFrom_ = want.offset;
        io::fileio::readAll(fd_, ahead_.data(), ahead_.size(), set_.dataOffset + off_t(want.offset),
                            device_);
    }
    return ahead_.data() + (want.offset - aheadFrom_);
}

std::size_t SetReader::copyRawRun(std::uint64_t first, char* out, std::size_t room) {
    constexpr std::size_t kMostInRun = 64;
    format::chunks::Chunk run[kMostInRun];
    std::size_t count = 0;
    std::size_t given = 0;
    for (std::uint64_t number = first; count < kMostInRun && number < index_->size(); ++number) {
        const format::chunks::Chunk c = entry(number);
        // A group's index block ends the run.
        if (!c.raw() || given + c.length > room ||
            (count > 0 && c.offset != run[count - 1].end())) {
            break;
        }
        run[count++] = c;
        given += c.length;
    }
    io::fileio::readAll(fd_, out, given, set_.dataOffset + off_t(run[0].offset), device_);
    for (std::size_t i = 0; i < count; ++i) {
        if (io::crc32c(0, out, run[i].length) != run[i].crc) {
            damaged();
        }
        out += run[i].length;
    }
    return given;
}

bool SetReader::readChunk(std::uint64_t number, char* out) {
    assert(use_ == Use::Lookup && chunked_);
    return giveChunk(number, out);
}

void SetReader::checkChunk(std::uint64_t number) {
    assert(use_ == Use::Copy && chunked_);
    if (storedAsIs(number)) {
        giveChunk(number, nullptr);
        return;
    }
    if (part_.empty()) {
        part_.resize(chunkSize_);
    }
    giveChunk(number, part_.data());
}

bool SetReader::storedAsIs(std::uint64_t number) {
    assert(chunked_);
    return index_->placeStoredAsIs(number) || entry(number).raw();
}

std::optional<std::uint64_t> SetReader::placeStoredAsIs(std::uint64_t number) {
    assert(use_ == Use::Lookup && chunked_);
    if (const auto place = index_->placeStoredAsIs(number)) {
        return place;
    }
    const format::chunks::Chunk c = entry(number);
    return c.raw() ? std::optional<std::uint64_t>(c.offset) : std::nullopt;
}

bool SetReader::giveChunk(std::uint64_t number, char* out) {
    const format::chunks::Chunk want = entry(number);
    const char* storedBytes = readStored(want);
    // A lookup's chunk that fails is given all the same, and left to the copy of the same set,
    // under the same lock on the card, to find.
    const bool copy = use_ == Use::Copy;
    const bool storedSound = io::crc32c(0, storedBytes, want.storedLength) == want.storedCrc;
    if (copy && !storedSound) {
        damaged();
    }
    if (want.raw()) {
        if (out != nullptr) {
            std::memcpy(out, storedBytes, want.length);
        }
        // The bytes just checked are the very bytes given (the index entry's two checksums of a
        // chunk stored as it is are the same).
        return storedSound;
    }
    if (!decompressor_->decompress(storedBytes, want.storedLength, out, want.length)) {
        damaged();
    }
    const bool sound = storedSound && io::crc32c(0, out, want.length) == want.crc;
    if (copy && !sound) {
        damaged();
    }
    return sound;
}

}  // namespace localdb::card
