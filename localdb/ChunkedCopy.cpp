#include "localdb/ChunkedCopy.h"

#include "localdb/Crc32c.h"
#include "localdb/Deadline.h"
#include "localdb/FileIo.h"
#include "localdb/Processors.h"
#include "localdb/ProgressHook.h"
#include "localdb/Zstd.h"

#include <pthread.h>
#include <sched.h>
#include <sys/uio.h>
#include <algorithm>
#include <cassert>
#include <cstring>

namespace localdb {
namespace {

constexpr unsigned kMostCompressors = 2;
constexpr std::uint64_t kNone = UINT64_MAX;

// Each write ends on a page boundary, as a raw copy's do: a write that ends within a page has the
// kernel fill in the rest of the page, and the next write fill it again (writes of chunks of any
// length cost some 6% more that way). The bytes past the boundary wait for the next write.
constexpr off_t kPage = 4096;
constexpr off_t kHandOver = off_t(fileio::kChunkSize);
// The least span the pace decides on.
constexpr std::size_t kPaceSpan = std::size_t(16) << 10;

unsigned compressorCount() {
    return std::min(processorsAvailable(), kMostCompressors);
}

// A compressor runs only on a processor nothing else wants: the writer, the disk's writeback
// and everyone else's programs come first. Where the system refuses, it runs as it is.
void yieldToEveryone() {
    sched_param none{};
    pthread_setschedparam(pthread_self(), SCHED_IDLE, &none);
}

// How quickly the writer's recent writes went: each new one counts for a fifth.
constexpr double kNewWriteWeight = 0.2;

}  // namespace

static_assert(ChunkedCopy::kQueueDepth > kMostCompressors + 1);
static_assert(ChunkedCopy::kBatchBytes % kPaceSpan == 0);
// A group's index block goes between two batches.
static_assert(chunks::kGroupBytes % ChunkedCopy::kBatchBytes == 0);
static_assert(ChunkedCopy::kBatchBytes % chunks::kMostChunkSize == 0);

ChunkedCopy::ChunkedCopy(ChunkCopy::Read read, std::uint32_t chunkSize, int fd, off_t start,
                         QString device, Pace pace)
    : read_(std::move(read)),
      chunkSize_(chunkSize),
      chunksPerBatch_(kBatchBytes / chunkSize),
      chunksPerSpan_(std::max<std::size_t>(1, kPaceSpan / chunkSize)),
      spansPerBatch_(chunksPerBatch_ / chunksPerSpan_),
      fd_(fd),
      start_(start),
      handedOver_(start),
      device_(device),
      paceKind_(pace),
      writeback_(fd, start, std::move(device)),
      queue_(kQueueDepth),
      pace_(kQueueDepth - kMostCompressors - 1) {
    // Chunks of a power of two from the least to the most: a batch holds whole spans.
    assert(chunkSize >= chunks::kLeastChunkSize && chunkSize <= chunks::kMostChunkSize &&
           (chunkSize & (chunkSize - 1)) == 0);
}

ChunkedCopy::~ChunkedCopy() {
    stopWorkers();
}

void ChunkedCopy::stopWorkers() {
    {
        const std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    workForCompressors_.notify_all();
    for (std::thread& t : workers_) {
        t.join();
    }
    workers_.clear();
}

std::size_t ChunkedCopy::batchLength(std::uint64_t n) const {
    return std::size_t(std::min<std::uint64_t>(kBatchBytes, length_ - n * kBatchBytes));
}

void ChunkedCopy::copyAll(std::uint64_t length, const Deadline& deadline) {
    assert(workers_.empty() && stored_ == 0);
    length_ = length;
    batchCount_ = (length + kBatchBytes - 1) / kBatchBytes;
    const long long planned = progress::chunksFor(length, fileio::kChunkSize);
    progress::report(progress::Point::Planned, planned);
    carry_.resize(std::size_t(kPage));
    for (unsigned i = 0; i < compressorCount(); ++i) {
        workers_.emplace_back([this] { compressLoop(); });
    }

    chunks::IndexWriter index(chunkSize_, chunks::chunksPerGroupFor(chunkSize_));
    const auto writeIndexBytes = [this](const char* bytes, std::size_t size) {
        write(bytes, size);
    };
    std::uint64_t copied = 0;
    long long reported = 0;
    for (std::uint64_t n = 0; n < batchCount_; ++n) {
        Batch& slot = queue_[n % kQueueDepth];
        bool compressed = false;
        bool work = false;
        {
            std::unique_lock lock(mutex_);
            compressed = takeCompressed(lock, n);
            work = claimable() != kNone;
        }
        // The compressors are woken only for a batch to take: while they are paused, or the
        // queue is full, the writer's steps cost it nothing more.
        if (work) {
            workForCompressors_.notify_all();
        }
        if (compressed) {
            writeCompressed(slot, index);
            {
                const std::lock_guard lock(mutex_);
                slot.state = State::Free;
                work = claimable() != kNone;
            }
            if (work) {
                workForCompressors_.notify_all();
            }
        } else {
            writeRaw(n, index);
        }
        if (index.groupFull()) {
            index.endGroup(writeIndexBytes);
        }
        copied += batchLength(n);
        const long long done =
            copied == length ? planned : static_cast<long long>(copied / fileio::kChunkSize);
        if (done > reported) {
            reported = done;
            progress::report(progress::Point::ChunkWritten, done);
            deadline.check();
        }
    }
    stopWorkers();
    crc_ = index.joinedCrc();
    index.finish(writeIndexBytes);
    writeCarried();
    handOver(start_ + off_t(stored_));
}

bool ChunkedCopy::takeCompressed(std::unique_lock<std::mutex>& lock, std::uint64_t n) {
    Batch& slot = queue_[n % kQueueDepth];
    const auto ready = [&] { return failure_ || (slot.number == n && slot.state == State::Ready); };
    // Compressed already, or to be by the time the writer would have written it as it is.
    const auto coming = [&] {
        return (slot.number == n && slot.state == State::Compressing) || claimable() == n;
    };
    bool late = false;
    if (!ready() && coming()) {
        if (nanosecondsPerByte_ == 0 || paceKind_ == Pace::EveryChunk) {
            // Nothing written yet, so nothing known of the device: the first batch goes in
            // compressed.
            batchDone_.wait(lock, [&] { return ready() || !coming(); });
        } else {
            const auto rawTime = std::chrono::nanoseconds(
                static_cast<long long>(nanosecondsPerByte_ * double(batchLength(n))));
            late = !batchDone_.wait_for(lock, rawTime, [&] { return ready() || !coming(); });
        }
    }
    if (failure_) {
        std::rethrow_exception(failure_);
    }
    writerAt_ = n + 1;
    if (slot.number == n && slot.state == State::Ready) {
        pace_.wonRace();
        if (slot.gainsNothing) {
            slot.state = State::Free;
            return false;
        }
        slot.state = State::Writing;
        return true;
    }
    if (slot.number == n && slot.state == State::Compressing) {
        slot.state = State::Abandoned;
        late = true;
    }
    if (late) {
        pace_.lostRace(n);
    }
    return false;
}

void ChunkedCopy::writeRaw(std::uint64_t n, chunks::IndexWriter& index) {
    const std::size_t size = batchLength(n);
    // The bytes stand in the buffer where they go within the card's pages, as a raw copy's do:
    // a write whose bytes stand elsewhere in their cache lines costs the kernel more.
    char* const bytes =
        rawBuffer_.data() + std::size_t(start_ + off_t(stored_)) % PageBuffer::kPage;
    read_(bytes, size, n * kBatchBytes);
    for (std::size_t done = 0; done < size;) {
        chunks::Chunk c;
        c.offset = stored_ + done;
        c.length = std::uint32_t(std::min<std::size_t>(chunkSize_, size - done));
        c.storedLength = c.length;
        c.crc = crc32c(0, bytes + done, c.length);
        c.storedCrc = c.crc;
        index.append(c);
        done += c.length;
    }
    write(bytes, size);
}

void ChunkedCopy::writeCompressed(Batch& batch, chunks::IndexWriter& index) {
    for (chunks::Chunk c : batch.chunks) {
        c.offset += stored_;
        index.append(c);
    }
    write(batch.stored.data(), batch.stored.size());
}

void ChunkedCopy::write(const char* bytes, std::size_t size) {
    // The batch of an empty database holds no bytes, and may hold them at no address at all,
    // which memcpy must not be given even for nothing.
    if (size == 0) {
        return;
    }
    const auto started = std::chrono::steady_clock::now();
    const off_t from = start_ + off_t(stored_ - carried_);
    const off_t end = start_ + off_t(stored_ + size);
    const off_t cut = end / kPage * kPage;
    stored_ += size;
    if (cut <= from) {
        // All of it lies in the page the bytes carried over begin.
        std::memcpy(carry_.data() + carried_, bytes, size);
        carried_ += size;
        return;
    }
    // The carried bytes lie in the page before `cut`, so what goes past it is all of `bytes`.
    const std::size_t keep = std::size_t(end - cut);
    iovec pieces[2] = {{carry_.data(), carried_}, {const_cast<char*>(bytes), size - keep}};
    fileio::writeAllPieces(fd_, pieces, 2, from, device_);
    std::memcpy(carry_.data(), bytes + (size - keep), keep);
    carried_ = keep;
    if (cut - handedOver_ >= kHandOver) {
        handOver(cut);
    }
    const double took = double(std::chrono::duration_cast<std::chrono::nanoseconds>(
                                   std::chrono::steady_clock::now() - started)
                                   .count()) /
                        double(std::max<std::size_t>(size, 1));
    nanosecondsPerByte_ = nanosecondsPerByte_ == 0 ? took
                                                   : (1 - kNewWriteWeight) * nanosecondsPerByte_ +
                                                         kNewWriteWeight * took;
}

void ChunkedCopy::writeCarried() {
    const off_t from = start_ + off_t(stored_ - carried_);
    fileio::writeAll(fd_, carry_.data(), carried_, from, device_);
    carried_ = 0;
}

void ChunkedCopy::handOver(off_t to) {
    if (to > handedOver_) {
        writeback_.written(handedOver_, std::size_t(to - handedOver_));
        handedOver_ = to;
    }
}

std::uint64_t ChunkedCopy::claimable() const {
    const std::uint64_t c =
        std::max({nextClaim_, writerAt_ + pace_.lead(), pace_.firstTried() / spansPerBatch_});
    if (c >= batchCount_ || c >= writerAt_ + kQueueDepth || !pace_.compresses(c) ||
        c > pace_.lastTried() / spansPerBatch_ || queue_[c % kQueueDepth].state != State::Free) {
        return kNone;
    }
    return c;
}

void ChunkedCopy::compressLoop() {
    if (paceKind_ == Pace::TheDevices) {
        yieldToEveryone();
    }
    zstd::Compressor compressor;
    PageBuffer original(kBatchBytes);
    std::vector<bool> tries;
    for (;;) {
        std::uint64_t n = kNone;
        {
            std::unique_lock lock(mutex_);
            const auto workOrDone = [&] {
                return stopping_ || failure_ ||
                       std::max({nextClaim_, writerAt_ + pace_.lead(),
                                 pace_.firstTried() / spansPerBatch_}) >= batchCount_ ||
                       claimable() != kNone;
            };
            workForCompressors_.wait(lock, workOrDone);
            n = claimable();
            if (stopping_ || failure_ || n == kNone) {
                return;
            }
            nextClaim_ = n + 1;
            Batch& batch = queue_[n % kQueueDepth];
            batch.number = n;
            batch.state = State::Compressing;
            tries.clear();
            for (std::uint64_t s = n * spansPerBatch_; s < (n + 1) * spansPerBatch_; ++s) {
                tries.push_back(pace_.tries(s));
            }
        }
        Batch& batch = queue_[n % kQueueDepth];
        try {
            compressBatch(batch, original, tries, compressor);
        } catch (...) {
            const std::lock_guard lock(mutex_);
            if (!failure_) {
                failure_ = std::current_exception();
            }
        }
        {
            const std::lock_guard lock(mutex_);
            for (std::size_t i = 0; i < batch.shrank.size(); ++i) {
                if (tries[i]) {
                    pace_.tried(n * spansPerBatch_ + i, batch.shrank[i]);
                }
            }
            batch.state = batch.state == State::Abandoned ? State::Free : State::Ready;
        }
        batchDone_.notify_all();
        // A slot let go may be what the other compressor waits for.
        workForCompressors_.notify_all();
    }
}

bool ChunkedCopy::anyShrinks(Batch& batch, PageBuffer& original, const std::vector<bool>& tries,
                             zstd::Compressor& compressor) {
    const std::size_t size = batchLength(batch.number);
    batch.stored.resize(zstd::bound(chunkSize_));
    bool any = false;
    for (std::size_t done = 0, i = 0; done < size; done += chunkSize_, ++i) {
        const std::size_t span = i / chunksPerSpan_;
        if (!tries[span]) {
            continue;
        }
        const std::size_t length = std::min<std::size_t>(chunkSize_, size - done);
        read_(original.data() + done, length, batch.number * kBatchBytes + done);
        const bool shrank = compressor.compress(original.data() + done, length, batch.stored.data(),
                                                CompressionPace::kLevel) != 0;
        batch.shrank[span] = batch.shrank[span] || shrank;
        any = any || shrank;
    }
    return any;
}

void ChunkedCopy::compressBatch(Batch& batch, PageBuffer& original, const std::vector<bool>& tries,
                                zstd::Compressor& compressor) {
    const std::size_t size = batchLength(batch.number);
    batch.chunks.clear();
    const std::size_t chunkCount = (size + chunkSize_ - 1) / chunkSize_;
    batch.shrank.assign((chunkCount + chunksPerSpan_ - 1) / chunksPerSpan_, false);
    batch.gainsNothing = false;
    // After chunks that did not shrink only a few of a batch are tried: those first, and alone.
    // When none shrinks, the batch goes in as it is, and no more of it was read than was tried:
    // on data that does not compress the compressors read next to nothing.
    const auto triedHere = tries.begin() + std::ptrdiff_t(batch.shrank.size());
    if (std::find(tries.begin(), triedHere, false) != triedHere &&
        !anyShrinks(batch, original, tries, compressor)) {
        batch.gainsNothing = true;
        return;
    }
    read_(original.data(), size, batch.number * kBatchBytes);
    // Room for the most each chunk's compression may write.
    batch.stored.resize(chunksPerBatch_ * zstd::bound(chunkSize_));
    std::size_t at = 0;
    for (std::size_t done = 0, i = 0; done < size; ++i) {
        const char* bytes = original.data() + done;
        const std::size_t length = std::min<std::size_t>(chunkSize_, size - done);
        char* stored = batch.stored.data() + at;
        const std::size_t span = i / chunksPerSpan_;
        const std::size_t packed =
            tries[span] ? compressor.compress(bytes, length, stored, CompressionPace::kLevel) : 0;
        if (packed == 0) {
            std::copy_n(bytes, length, stored);
        }
        chunks::Chunk c;
        c.offset = at;  // within the batch, until the writer knows where the batch goes
        c.length = std::uint32_t(length);
        c.storedLength = std::uint32_t(packed == 0 ? length : packed);
        c.crc = crc32c(0, bytes, length);
        c.storedCrc = packed == 0 ? c.crc : crc32c(0, stored, c.storedLength);
        batch.chunks.push_back(c);
        batch.shrank[span] = batch.shrank[span] || packed != 0;
        at += c.storedLength;
        done += length;
    }
    batch.stored.resize(at);
}

}  // namespace localdb
