#include "localdb/card/SetLookup.h"

#include "localdb/card/SetReader.h"
#include "localdb/format/BtreePage.h"
#include "localdb/format/ChunkMarks.h"
#include "localdb/io/Processors.h"

#include <algorithm>
#include <cassert>
#include <cstring>

namespace localdb::card {
namespace {

// The database's first page holds the file's header before its b-tree header.
constexpr std::size_t kFileHeaderSize = 100;
// How far the thread reads ahead of the check in the children of one page, and how many of
// the cache's slots may hold chunks read ahead that the check has not wanted yet: the rest keep
// what the check has had, which it may want again soon (a chunk of a page's siblings).
constexpr std::size_t kLead = 48;
constexpr std::size_t kReadAheadShare = 2;  // at most 1/2 of the slots
// The pages the walk is under at most: deeper than any b-tree of a database.
constexpr std::size_t kMostLevels = 40;
// How far down the stack a chunk wanted is looked for: the page the walk is in and the two
// above it, where it goes on once it is done with a page's children.
constexpr std::size_t kLevelsLookedAt = 3;

// How often, a few microseconds apart, the check looks for a chunk a thread is reading before it
// sleeps until the thread is done: a chunk of a page takes microseconds to decompress.
constexpr int kLooksBeforeSleeping = 32;

void pauseBriefly() {
    for (int i = 0; i < 200; ++i) {
#if defined(__x86_64__) || defined(__i386__)
        __builtin_ia32_pause();
#endif
    }
}

}  // namespace

SetLookup::SetLookup(int fd, const format::MediaReader::Set& set, const QString& device,
                     std::size_t cacheBytes, format::ChunkMarks* sound)
    : size_(set.header.databaseLength),
      pageSize_(set.header.pageSize),
      stored_(fd, set.dataOffset, set.header.dataLength, device),
      checkReader_(std::make_unique<SetReader>(fd, set, device, SetReader::Use::Lookup, &stored_)),
      sound_(sound) {
    if (!checkReader_->checksEveryByte()) {
        return;  // a version 1 set: every page is read where it lies
    }
    chunkSize_ = checkReader_->chunkSize();
    assert(sound_ == nullptr || sound_->size() == checkReader_->chunkCount());
    everyChunkStoredAsIs_ = checkReader_->everyChunkStoredAsIs();
    if (everyChunkStoredAsIs_) {
        return;
    }
    const std::size_t count = std::max<std::size_t>(cacheBytes / chunkSize_, 2 * kReadAheadShare);
    bytes_.reset(new char[count * chunkSize_]);
    slots_.resize(count);
    where_.reserve(count);
    // A second thread where the machine has the processors for it: the checksum pass takes
    // one, the check another.
    // Every reader is made before any thread starts: a set whose index does not check out
    // throws before there is a thread to stop.
    aheadReaders_.resize(io::processorsAvailable() > 2 ? 2 : 1);
    for (auto& reader : aheadReaders_) {
        reader = std::make_unique<SetReader>(fd, set, device, SetReader::Use::Lookup, &stored_);
    }
    try {
        for (auto& reader : aheadReaders_) {
            threads_.emplace_back([this, &reader] { readAheadLoop(*reader); });
        }
    } catch (...) {
        stopThreads();
        throw;
    }
}

SetLookup::~SetLookup() {
    stopThreads();
}

void SetLookup::stopThreads() {
    {
        const std::lock_guard<std::mutex> lock(mutex_);
        stopping_ = true;
    }
    toReadAhead_.notify_all();
    for (std::thread& t : threads_) {
        t.join();
    }
}

void SetLookup::read(void* buffer, std::size_t length, std::uint64_t offset) {
    if (length == 0) {
        return;
    }
    assert(offset + length <= size_);
    auto* out = static_cast<char*>(buffer);
    if (chunkSize_ == 0) {
        stored_.copy(out, length, offset);
        return;
    }
    for (std::size_t done = 0; done < length;) {
        const std::uint64_t at = offset + done;
        const std::size_t within = std::size_t(at % chunkSize_);
        const std::size_t n = std::min<std::size_t>(length - done, chunkSize_ - within);
        if (everyChunkStoredAsIs_) {
            stored_.copy(out + done, n, *checkReader_->placeStoredAsIs(at / chunkSize_) + within);
        } else {
            readChunkPiece(at / chunkSize_, out + done, within, n);
        }
        done += n;
    }
    if (!everyChunkStoredAsIs_ && pageSize_ != 0 && length == pageSize_ &&
        offset % pageSize_ == 0) {
        hintChildren(static_cast<const unsigned char*>(buffer), offset, length);
    }
}

void SetLookup::readChunkPiece(std::uint64_t chunk, char* out, std::size_t within, std::size_t n) {
    std::unique_lock<std::mutex> lock(mutex_);
    noteWanted(chunk);
    if (where_.find(chunk) == where_.end()) {
        // A chunk stored as it is is read just where the bytes lie: reading all of it would
        // copy four times the bytes a page wants, for pages of it seldom wanted together.
        lock.unlock();
        if (const auto place = checkReader_->placeStoredAsIs(chunk)) {
            stored_.copy(out, n, *place + within);
            return;
        }
        lock.lock();
    }
    const std::size_t slot = readySlot(chunk, lock);
    // Under the mutex: no slot the check copies from is taken for another chunk meanwhile.
    std::memcpy(out, bytesOf(slot) + within, n);
}

std::size_t SetLookup::readySlot(std::uint64_t chunk, std::unique_lock<std::mutex>& lock) {
    int looks = 0;
    for (;;) {
        const auto hit = where_.find(chunk);
        if (hit == where_.end()) {
            break;
        }
        Slot& s = slots_[hit->second];
        if (s.state == State::Ready) {
            if (s.readAhead) {
                s.readAhead = false;
                if (readAheadUnwanted_-- == slots_.size() / kReadAheadShare) {
                    wakeReadAhead();
                }
            }
            return hit->second;
        }
        // The thread is reading it: it takes no longer than reading it here would, a few
        // microseconds, less than a sleep and a wake through the kernel. The check looks again
        // for a while before it sleeps.
        if (looks++ < kLooksBeforeSleeping) {
            lock.unlock();
            pauseBriefly();
            lock.lock();
            continue;
        }
        readDone_.wait(lock);
    }
    const std::size_t slot = claimSlot(chunk);
    lock.unlock();
    try {
        load(*checkReader_, chunk, slot);
    } catch (...) {
        lock.lock();
        release(slot);
        throw;
    }
    lock.lock();
    slots_[slot].state = State::Ready;
    return slot;
}

void SetLookup::load(SetReader& reader, std::uint64_t chunk, std::size_t slot) {
    if (reader.readChunk(chunk, bytesOf(slot)) && sound_ != nullptr) {
        sound_->mark(chunk);
    }
}

std::size_t SetLookup::claimSlot(std::uint64_t chunk) {
    std::size_t slot = slots_.size();
    // One the check has had, picked at random: a check that sweeps more chunks than the cache
    // holds still finds some of them there, where the least recently used would always be the
    // next one it wants.
    for (std::size_t tries = 0; tries < 2 * slots_.size() && slot == slots_.size(); ++tries) {
        victim_ = victim_ * 6364136223846793005ULL + 1442695040888963407ULL;
        const std::size_t pick = std::size_t(victim_ >> 33) % slots_.size();
        if (slots_[pick].state == State::Empty ||
            (slots_[pick].state == State::Ready && !slots_[pick].readAhead)) {
            slot = pick;
        }
    }
    for (std::size_t i = 0; i < slots_.size() && slot == slots_.size(); ++i) {
        if (slots_[i].state != State::Loading) {
            slot = i;
        }
    }
    // At most the check and the threads load at once, and there are more slots than that.
    assert(slot < slots_.size());
    Slot& s = slots_[slot];
    if (s.state != State::Empty) {
        where_.erase(s.chunk);
    }
    if (s.readAhead) {
        --readAheadUnwanted_;
    }
    s = Slot{chunk, State::Loading, false};
    where_.emplace(chunk, slot);
    return slot;
}

void SetLookup::release(std::size_t slot) {
    where_.erase(slots_[slot].chunk);
    slots_[slot] = Slot{};
}

void SetLookup::wakeReadAhead() {
    if (readAheadWaits_ > 0) {
        toReadAhead_.notify_all();
    }
}

void SetLookup::noteWanted(std::uint64_t chunk) {
    if (!walk_.empty()) {
        Children& c = walk_.back();
        if (c.checkAt == 0 && c.chunks.size() > 1 && c.chunks.back() == chunk &&
            c.chunks.front() != chunk) {
            // The walk takes this page's children the other way round: so it takes the next.
            std::reverse(c.chunks.begin(), c.chunks.end());
            std::reverse(c.compressed.begin(), c.compressed.end());
            backwards_ = !backwards_;
            c.next = 0;
        }
    }
    const std::size_t deepest = walk_.size();
    for (std::size_t level = deepest; level > 0 && deepest - level < kLevelsLookedAt; --level) {
        Children& c = walk_[level - 1];
        const std::size_t end = std::min(c.chunks.size(), c.checkAt + kLead);
        const auto found = std::find(c.chunks.begin() + std::ptrdiff_t(c.checkAt),
                                     c.chunks.begin() + std::ptrdiff_t(end), chunk);
        if (found != c.chunks.begin() + std::ptrdiff_t(end)) {
            // The walk is back in this page's children: it is done with the pages below.
            walk_.resize(level);
            c.checkAt = std::size_t(found - c.chunks.begin()) + 1;
            c.next = std::max(c.next, c.checkAt);
            // Woken once half its lead is used up, not for every chunk, and only for a chunk to
            // decompress.
            if (aheadWithin(c) && c.next <= c.checkAt + kLead / 2) {
                wakeReadAhead();
            }
            return;
        }
    }
}

void SetLookup::hintChildren(const unsigned char* page, std::uint64_t offset, std::size_t length) {
    const std::vector<std::uint32_t> children =
        format::btree::childPages(page, length, offset == 0 ? kFileHeaderSize : 0);
    if (children.empty()) {
        return;
    }
    Children c;
    c.chunks.reserve(children.size());
    c.compressed.reserve(children.size());
    const std::uint64_t pages = size_ / pageSize_;
    for (const std::uint32_t child : children) {
        if (child == 0 || child > pages) {
            continue;
        }
        const std::uint64_t chunk = (std::uint64_t(child) - 1) * pageSize_ / chunkSize_;
        if (c.chunks.empty() || c.chunks.back() != chunk) {
            c.chunks.push_back(chunk);
            // An index block that does not check out the check meets itself, when it reads the
            // chunk.
            bool compressed = false;
            try {
                compressed = !checkReader_->storedAsIs(chunk);
            } catch (...) {
            }
            c.compressed.push_back(compressed);
        }
    }
    const std::lock_guard<std::mutex> lock(mutex_);
    if (backwards_) {
        std::reverse(c.chunks.begin(), c.chunks.end());
        std::reverse(c.compressed.begin(), c.compressed.end());
    }
    if (walk_.size() == kMostLevels) {
        walk_.erase(walk_.begin());
    }
    walk_.push_back(std::move(c));
    if (aheadWithin(walk_.back())) {
        wakeReadAhead();
    }
}

std::uint64_t SetLookup::nextToReadAhead() {
    if (readAheadUnwanted_ >= slots_.size() / kReadAheadShare || walk_.empty()) {
        return UINT64_MAX;
    }
    // Only in the children of the page the walk is in: the pages it goes on to above them are
    // read ahead once it is back there.
    Children& c = walk_.back();
    while (aheadWithin(c)) {
        const std::uint64_t chunk = c.chunks[c.next++];
        if (where_.find(chunk) == where_.end()) {
            return chunk;
        }
    }
    return UINT64_MAX;
}

bool SetLookup::aheadWithin(Children& c) {
    const std::size_t end = std::min(c.chunks.size(), c.checkAt + kLead);
    while (c.next < end && !c.compressed[c.next]) {
        ++c.next;
    }
    return c.next < end;
}

void SetLookup::readAheadLoop(SetReader& reader) {
    std::unique_lock<std::mutex> lock(mutex_);
    for (;;) {
        std::uint64_t chunk = UINT64_MAX;
        while (!stopping_ && (chunk = nextToReadAhead()) == UINT64_MAX) {
            ++readAheadWaits_;
            toReadAhead_.wait(lock);
            --readAheadWaits_;
        }
        if (stopping_) {
            return;
        }
        const std::size_t slot = claimSlot(chunk);
        lock.unlock();
        bool read = true;
        try {
            load(reader, chunk, slot);
        } catch (...) {
            // The check reads it itself, and meets the failure there.
            read = false;
        }
        lock.lock();
        if (read) {
            slots_[slot].state = State::Ready;
            slots_[slot].readAhead = true;
            ++readAheadUnwanted_;
        } else {
            release(slot);
        }
        readDone_.notify_all();
    }
}

}  // namespace localdb::card
