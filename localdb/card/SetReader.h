#pragma once

#include "localdb/format/ChunkFormat.h"
#include "localdb/format/MediaReader.h"

#include <QString>
#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

namespace localdb::io {
class MappedRange;
}
namespace localdb::io::zstd {
class Decompressor;
}

namespace localdb::card {

// The database's bytes of one whole set, read where they lie in the card: a version 1 set's as
// they are, a version 2 set's through its chunk index, each chunk read and decompressed when a
// byte of it is wanted, and kept in a small cache. Every chunk is checked as it is read (but
// for a look-up's, see Use): its stored bytes against their checksum, the bytes it gives against
// theirs; a chunk or an index block that fails is the set's damage ("damaged page", as a checksum
// that does not match the trailer's). Not thread-safe.
class SetReader {
public:
    // Throws Failure: the damaged-page text naming the set's database for an index that does not
    // check out, the "Read on" text naming `device` for an I/O error.
    // How the set is read. Copy: from start to end by `read`, every chunk checked, the stored
    // bytes read well ahead. Lookup: anywhere, a version 1 set's by `read`, a version 2 set's
    // where `placeStoredAsIs` says they lie or by `readChunk`, for an integrity check whose
    // findings count only once a copy of the same set, under the same lock on the card, has found
    // every chunk sound: a failed checksum is not the look-up's failure, only a chunk that does not
    // decompress is.
    enum class Use { Copy, Lookup };

    // A look-up may read the set's stored bytes from `mapped` (or none), a mapping of them that
    // outlives the reader: a chunk a call into the kernel less.
    SetReader(int fd, const format::MediaReader::Set& set, QString device, Use use,
              const io::MappedRange* mapped = nullptr);
    ~SetReader();
    SetReader(const SetReader&) = delete;
    SetReader& operator=(const SetReader&) = delete;

    std::uint64_t size() const { return set_.header.databaseLength; }
    // Whether every byte read is checked here, against the checksum of its chunk, and the chunks'
    // checksums were found to make up the set's (a version 2 set): a reader of the whole set then
    // need not take the set's checksum again.
    bool checksEveryByte() const { return chunked_; }
    // Reads exactly [offset, offset + length) of the database's bytes, which must lie within it:
    // any of a version 1 set's, a version 2 set's in a copy.
    void read(void* buffer, std::size_t length, std::uint64_t offset);
    // In a version 2 set: the chunks' size (all but the last) and their number.
    std::uint32_t chunkSize() const { return chunkSize_; }
    std::uint64_t chunkCount() const { return chunked_ ? index_->size() : 0; }
    // In a copy of a version 2 set: checks chunk `number` as `read` would, the bytes given to no
    // one.
    void checkChunk(std::uint64_t number);
    // In a lookup of a version 2 set: chunk `number` whole into `out` (room for chunkSize()
    // bytes), and whether both its checksums matched; whether chunk `number` is stored as it is;
    // where its stored bytes begin, from the start of the set's, when it is stored as it is
    // (nullopt when it is compressed), computed where its whole group is stored as it is
    // (chunks::IndexReader::placeStoredAsIs) and looked up in its group's block only where not;
    // and whether every chunk is stored as it is, which the group index tells.
    bool readChunk(std::uint64_t number, char* out);
    bool storedAsIs(std::uint64_t number);
    std::optional<std::uint64_t> placeStoredAsIs(std::uint64_t number);
    bool everyChunkStoredAsIs() const { return chunked_ && index_->everyChunkStoredAsIs(); }

private:
    // The index entry of chunk `number`; its group's index block that does not check out is
    // the set's damage.
    format::chunks::Chunk entry(std::uint64_t number);
    // A whole chunk, read and given straight into `out`, checked against both its checksums:
    // whether they matched (in a copy, a mismatch is the set's damage). A chunk stored as it is
    // is only checked when `out` is null.
    bool giveChunk(std::uint64_t number, char* out);
    // Chunks stored as they are from `first` on, as many as lie one after the other (up to 64)
    // and fit in `room` bytes, read straight into `out` and checked; returns the bytes given.
    // Not for a chunk read ahead already (a short run among compressed chunks).
    std::size_t copyRawRun(std::uint64_t first, char* out, std::size_t room);
    // The stored bytes of `want`.
    const char* readStored(const format::chunks::Chunk& want);
    // Whether the stored bytes of `c` lie in those read ahead.
    bool readAhead(const format::chunks::Chunk& c) const;
    [[noreturn]] void damaged() const;

    const int fd_;
    const format::MediaReader::Set set_;
    const QString device_;
    const io::MappedRange* const mapped_;
    std::optional<format::chunks::IndexReader> index_;
    std::uint32_t chunkSize_ = 0;
    Use use_;
    bool chunked_ = false;
    std::vector<char> ahead_;  // stored bytes read ahead (Copy), from aheadFrom_ on
    std::uint64_t aheadFrom_ = 0;
    std::uint64_t nextStored_ = 0;  // past the stored bytes of the last chunk read (Copy)
    std::vector<char> stored_;
    std::vector<char> part_;  // a chunk a read wants only a piece of
    std::unique_ptr<io::zstd::Decompressor> decompressor_;
};

}  // namespace localdb::card
