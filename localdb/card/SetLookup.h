#pragma once

#include "localdb/format/MediaReader.h"
#include "localdb/io/MappedRange.h"

#include <QString>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <thread>
#include <unordered_map>
#include <vector>

namespace localdb::format {
class ChunkMarks;
}

namespace localdb::card {

class SetReader;

// The database's bytes of one whole set, looked up anywhere by the verify's integrity check,
// which walks one b-tree after another: in a database whose tables and indexes grew together
// their pages lie mixed in the file, so a compressed chunk of a version 2 set is wanted again by
// every b-tree that has a page in it (a chunk of one page, for every read of its page), long after
// the others, and a cache of any size short of the set finds it gone. So a thread of its own
// decompresses ahead the chunks the walk wants next, on a processor the check leaves free: when the
// check reads an interior b-tree page, its children are the pages it reads next, in order. The
// check finds them in the cache, or decompresses them itself when the thread is behind. A page of a
// chunk stored as it is (and any of a version 1 set) is copied from a mapping of the card, just
// where it lies: a read of a page at a time would cost a call into the kernel for every page. A
// set with no compressed chunk starts no thread.
//
// Chunks are given as they are read, whether or not they match their checksums: what the check
// finds counts only once a copy of the same set under the same lock on the card has checked every
// chunk. Each chunk decompressed that matches both is marked in `sound`, so that the copy need not
// decompress it again. `read` is for one thread only, the check's.
class SetLookup {
public:
    // Throws Failure as SetReader does (an index that does not check out, an I/O error).
    // `sound` (or none) has room for the set's chunks and outlives the look-up.
    SetLookup(int fd, const format::MediaReader::Set& set, const QString& device,
              std::size_t cacheBytes, format::ChunkMarks* sound);
    ~SetLookup();
    SetLookup(const SetLookup&) = delete;
    SetLookup& operator=(const SetLookup&) = delete;

    std::uint64_t size() const { return size_; }
    // Reads exactly [offset, offset + length) of the database's bytes, which must lie within it.
    // Throws Failure as SetReader does.
    void read(void* buffer, std::size_t length, std::uint64_t offset);

private:
    enum class State { Empty, Loading, Ready };
    struct Slot {
        std::uint64_t chunk = UINT64_MAX;
        State state = State::Empty;
        bool readAhead = false;  // loaded by the thread and not yet wanted by the check
    };
    // The chunks of one interior page's children, in the order the walk wants them.
    struct Children {
        std::vector<std::uint64_t> chunks;
        // Of each chunk: whether it is compressed. The check reads a chunk stored as it is
        // itself, where the page it wants lies: it is not read ahead.
        std::vector<bool> compressed;
        std::size_t next = 0;     // the next the thread looks at
        std::size_t checkAt = 0;  // past the last the check has wanted
    };

    void stopThreads();
    // Reads chunk `chunk` into `slot` with `reader`, and marks it when it is sound.
    void load(SetReader& reader, std::uint64_t chunk, std::size_t slot);
    void readChunkPiece(std::uint64_t chunk, char* out, std::size_t within, std::size_t n);
    // The slot that holds `chunk`, ready; loads it here when the thread has not. With the mutex
    // held through `lock`.
    std::size_t readySlot(std::uint64_t chunk, std::unique_lock<std::mutex>& lock);
    // A slot for `chunk` to be loaded into, marked loading: an empty one, else one the check has
    // had (picked at random), else one read ahead. With the mutex held.
    std::size_t claimSlot(std::uint64_t chunk);
    void release(std::size_t slot);
    void wakeReadAhead();  // with the mutex held
    char* bytesOf(std::size_t slot) { return bytes_.get() + slot * chunkSize_; }
    // The check wanted `chunk`: the walk has come this far in the children it was given.
    void noteWanted(std::uint64_t chunk);
    void hintChildren(const unsigned char* page, std::uint64_t offset, std::size_t length);
    // The next chunk for the thread to read ahead, or UINT64_MAX. With the mutex held.
    std::uint64_t nextToReadAhead();
    // Moves `c.next` past the chunks stored as they are: whether a compressed one is left to
    // read ahead within the lead. With the mutex held.
    static bool aheadWithin(Children& c);
    // With a reader of its own: a reader is not thread-safe.
    void readAheadLoop(SetReader& reader);

    const std::uint64_t size_;
    const std::uint32_t pageSize_;
    const io::MappedRange stored_;  // the set's stored bytes
    std::unique_ptr<SetReader> checkReader_;
    format::ChunkMarks* const sound_;
    std::uint32_t chunkSize_ = 0;  // 0: a version 1 set
    bool everyChunkStoredAsIs_ = false;
    std::unique_ptr<char[]> bytes_;

    std::mutex mutex_;
    std::condition_variable toReadAhead_;  // the thread waits for work
    std::condition_variable readDone_;     // the check waits for a chunk the thread reads
    std::vector<Slot> slots_;
    std::unordered_map<std::uint64_t, std::size_t> where_;  // chunk: its slot
    std::vector<Children> walk_;                            // a stack: the deepest page last
    std::size_t readAheadUnwanted_ = 0;
    // Whether the walk takes a page's children from the last to the first, as the integrity
    // check does (a scan of a table's rows takes them from the first).
    bool backwards_ = false;
    std::uint64_t victim_ = 0;
    int readAheadWaits_ = 0;  // threads waiting for work
    bool stopping_ = false;
    std::vector<std::unique_ptr<SetReader>> aheadReaders_;  // one a thread: not thread-safe
    std::vector<std::thread> threads_;  // last: they start once everything above is set
};

}  // namespace localdb::card
