#include "localdb/card/ChunkWriter.h"

#include "localdb/io/Crc32c.h"
#include "localdb/io/Deadline.h"
#include "localdb/io/FileIo.h"
#include "localdb/io/Processors.h"
#include "localdb/io/ProgressHook.h"
#include "localdb/io/Zstd.h"

#include <sys/uio.h>
#include <algorithm>
#include <cassert>
#include <cstring>

namespace localdb::card {
namespace {

constexpr unsigned kMostCompressors = 2;

// Each write ends on a page boundary, as a raw copy's do: a write that ends within a page has the
// kernel fill in the rest of the page, and the next write fill it again (writes of chunks of any
// length cost some 6% more that way). The bytes past the boundary wait for the next write.
constexpr off_t kPage = 4096;
constexpr off_t kHandOver = off_t(io::fileio::kStepSize);

// zstd's level: stronger levels cost twice the time for a few percent.
constexpr int kLevel = 1;

unsigned compressorCount() {
    return std::min(io::processorsAvailable(), kMostCompressors);
}

}  // namespace

static_assert(ChunkWriter::kQueueDepth > kMostCompressors + 1);
// A group's index block goes between two batches.
static_assert(format::chunks::kGroupBytes % ChunkWriter::kBatchBytes == 0);
static_assert(ChunkWriter::kBatchBytes % format::chunks::kMostChunkSize == 0);

ChunkWriter::ChunkWriter(io::RawCopy::Read read, std::uint32_t chunkSize, int fd, off_t start,
                         QString device)
    : read_(std::move(read)),
      chunkSize_(chunkSize),
      chunksPerBatch_(kBatchBytes / chunkSize),
      fd_(fd),
      start_(start),
      handedOver_(start),
      device_(device),
      writeback_(fd, start, std::move(device)),
      queue_(kQueueDepth) {
    // Chunks of a power of two from the least to the most: a batch holds whole chunks.
    assert(chunkSize >= format::chunks::kLeastChunkSize &&
           chunkSize <= format::chunks::kMostChunkSize && (chunkSize & (chunkSize - 1)) == 0);
}

ChunkWriter::~ChunkWriter() {
    stopWorkers();
}

void ChunkWriter::stopWorkers() {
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

std::size_t ChunkWriter::batchLength(std::uint64_t n) const {
    return std::size_t(std::min<std::uint64_t>(kBatchBytes, length_ - n * kBatchBytes));
}

void ChunkWriter::copyAll(std::uint64_t length, const io::Deadline& deadline) {
    assert(workers_.empty() && stored_ == 0);
    length_ = length;
    batchCount_ = (length + kBatchBytes - 1) / kBatchBytes;
    const long long planned = io::progress::stepsFor(length, io::fileio::kStepSize);
    io::progress::report(io::progress::Point::Planned, planned);
    carry_.resize(std::size_t(kPage));
    for (unsigned i = 0; i < compressorCount(); ++i) {
        workers_.emplace_back([this] { compressLoop(); });
    }

    format::chunks::IndexWriter index(chunkSize_, format::chunks::chunksPerGroupFor(chunkSize_));
    const auto writeIndexBytes = [this](const char* bytes, std::size_t size) {
        write(bytes, size);
    };
    std::uint64_t copied = 0;
    long long reported = 0;
    for (std::uint64_t n = 0; n < batchCount_; ++n) {
        Batch& slot = queue_[n % kQueueDepth];
        {
            // The compressors are the writer's producers: it takes every batch from them, in
            // order, however long they take.
            std::unique_lock lock(mutex_);
            batchDone_.wait(lock, [&] { return failure_ || (slot.number == n && slot.ready); });
            if (failure_) {
                std::rethrow_exception(failure_);
            }
        }
        writeBatch(slot, index);
        {
            const std::lock_guard lock(mutex_);
            slot.ready = false;
            slot.claimed = false;
            writerAt_ = n + 1;
        }
        // The slot let go is room for a batch further on.
        workForCompressors_.notify_all();
        if (index.groupFull()) {
            index.endGroup(writeIndexBytes);
        }
        copied += batchLength(n);
        const long long done =
            copied == length ? planned : static_cast<long long>(copied / io::fileio::kStepSize);
        if (done > reported) {
            reported = done;
            io::progress::report(io::progress::Point::StepWritten, done);
            deadline.check();
        }
    }
    stopWorkers();
    crc_ = index.joinedCrc();
    index.finish(writeIndexBytes);
    writeCarried();
    handOver(start_ + off_t(stored_));
}

void ChunkWriter::writeBatch(Batch& batch, format::chunks::IndexWriter& index) {
    for (format::chunks::Chunk c : batch.chunks) {
        c.offset += stored_;
        index.append(c);
    }
    write(batch.stored.data(), batch.stored.size());
}

void ChunkWriter::write(const char* bytes, std::size_t size) {
    // The batch of an empty database holds no bytes, and may hold them at no address at all,
    // which memcpy must not be given even for nothing.
    if (size == 0) {
        return;
    }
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
    io::fileio::writeAllPieces(fd_, pieces, 2, from, device_);
    std::memcpy(carry_.data(), bytes + (size - keep), keep);
    carried_ = keep;
    if (cut - handedOver_ >= kHandOver) {
        handOver(cut);
    }
}

void ChunkWriter::writeCarried() {
    const off_t from = start_ + off_t(stored_ - carried_);
    io::fileio::writeAll(fd_, carry_.data(), carried_, from, device_);
    carried_ = 0;
}

void ChunkWriter::handOver(off_t to) {
    if (to > handedOver_) {
        writeback_.written(handedOver_, std::size_t(to - handedOver_));
        handedOver_ = to;
    }
}

bool ChunkWriter::claimable() const {
    return nextClaim_ < batchCount_ && nextClaim_ < writerAt_ + kQueueDepth &&
           !queue_[nextClaim_ % kQueueDepth].claimed;
}

void ChunkWriter::compressLoop() {
    // At the priority of the statement's thread: the writer waits for every batch, so a
    // compressor starved by other programs would hold the whole copy up.
    io::zstd::Compressor compressor;
    io::PageBuffer original(kBatchBytes);
    for (;;) {
        std::uint64_t n = 0;
        {
            std::unique_lock lock(mutex_);
            workForCompressors_.wait(lock, [&] {
                return stopping_ || failure_ || nextClaim_ >= batchCount_ || claimable();
            });
            if (stopping_ || failure_ || nextClaim_ >= batchCount_) {
                return;
            }
            n = nextClaim_++;
            Batch& batch = queue_[n % kQueueDepth];
            batch.number = n;
            batch.claimed = true;
        }
        Batch& batch = queue_[n % kQueueDepth];
        try {
            compressBatch(batch, original, compressor);
        } catch (...) {
            const std::lock_guard lock(mutex_);
            if (!failure_) {
                failure_ = std::current_exception();
            }
        }
        {
            const std::lock_guard lock(mutex_);
            batch.ready = true;
        }
        batchDone_.notify_all();
    }
}

void ChunkWriter::compressBatch(Batch& batch, io::PageBuffer& original,
                                io::zstd::Compressor& compressor) {
    const std::size_t size = batchLength(batch.number);
    batch.chunks.clear();
    read_(original.data(), size, batch.number * kBatchBytes);
    // Room for the most each chunk's compression may write.
    batch.stored.resize(chunksPerBatch_ * io::zstd::bound(chunkSize_));
    std::size_t at = 0;
    for (std::size_t done = 0; done < size;) {
        const char* bytes = original.data() + done;
        const std::size_t length = std::min<std::size_t>(chunkSize_, size - done);
        char* stored = batch.stored.data() + at;
        // Every chunk is tried: one that does not shrink goes in as it is.
        const std::size_t packed = compressor.compress(bytes, length, stored, kLevel);
        if (packed == 0) {
            std::copy_n(bytes, length, stored);
        }
        format::chunks::Chunk c;
        c.offset = at;  // within the batch, until the writer knows where the batch goes
        c.length = std::uint32_t(length);
        c.storedLength = std::uint32_t(packed == 0 ? length : packed);
        c.crc = io::crc32c(0, bytes, length);
        c.storedCrc = packed == 0 ? c.crc : io::crc32c(0, stored, c.storedLength);
        batch.chunks.push_back(c);
        at += c.storedLength;
        done += length;
    }
    batch.stored.resize(at);
}

}  // namespace localdb::card
