#include "localdb/ChunkedCopy.h"

#include "localdb/Crc32c.h"
#include "localdb/Deadline.h"
#include "localdb/FileIo.h"
#include "localdb/ProgressHook.h"
#include "localdb/Zstd.h"

#include <algorithm>
#include <cassert>

namespace localdb {
namespace {

// Chunks between the compressors and the writer: enough to ride out a slow write or a slow
// chunk, few enough to keep the copy's memory at a few megabytes.
constexpr std::size_t kQueueDepth = 8;
constexpr unsigned kMostCompressors = 2;

// The written bytes go to the disk's writeback in whole pages, a few at a time: frames end
// anywhere, and a page sent while the next frame still writes into it would go twice.
constexpr off_t kPage = 4096;
constexpr off_t kHandOver = off_t(1) << 20;

unsigned compressorCount() {
    return std::clamp(std::thread::hardware_concurrency(), 1u, kMostCompressors);
}

}  // namespace

ChunkedCopy::ChunkedCopy(ChunkCopy::Read read, int fd, off_t start, QString device)
    : read_(std::move(read)),
      fd_(fd),
      start_(start),
      handedOver_(start),
      device_(device),
      writeback_(fd, start, std::move(device)),
      queue_(kQueueDepth) {}

static_assert(ChunkedCopy::kBatchBytes % chunks::kChunkSize == 0);

ChunkedCopy::~ChunkedCopy() {
    stopWorkers();
}

void ChunkedCopy::stopWorkers() {
    {
        const std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    changed_.notify_all();
    for (std::thread& t : workers_) {
        t.join();
    }
    workers_.clear();
}

void ChunkedCopy::copyAll(std::uint64_t length, const Deadline& deadline) {
    assert(workers_.empty() && stored_ == 0);
    length_ = length;
    batchCount_ = (length + kBatchBytes - 1) / kBatchBytes;
    const long long planned = progress::chunksFor(length, fileio::kChunkSize);
    progress::report(progress::Point::Planned, planned);
    for (unsigned i = 0; i < compressorCount(); ++i) {
        workers_.emplace_back([this] { compressLoop(); });
    }

    std::vector<chunks::Chunk> index;
    index.reserve((length + chunks::kChunkSize - 1) / chunks::kChunkSize);
    std::uint64_t copied = 0;
    long long reported = 0;
    for (std::uint64_t n = 0; n < batchCount_; ++n) {
        Batch& batch = queue_[n % kQueueDepth];
        {
            std::unique_lock lock(mutex_);
            if (!batch.ready && !failure_ && n > 0) {
                pace_.writerStarved();
            }
            changed_.wait(lock, [&] { return batch.ready || failure_; });
            if (failure_) {
                std::rethrow_exception(failure_);
            }
        }
        for (chunks::Chunk c : batch.chunks) {
            c.offset += stored_;
            index.push_back(c);
            compressedChunks_ += c.raw() ? 0 : 1;
        }
        crc_ = crc32c(crc_, batch.original.data(), batch.original.size());
        write(batch.frames.data(), batch.frames.size());
        copied += batch.original.size();
        {
            const std::lock_guard lock(mutex_);
            batch.ready = false;
            ++nextToWrite_;
        }
        changed_.notify_all();
        const long long done =
            copied == length ? planned : static_cast<long long>(copied / fileio::kChunkSize);
        if (done > reported) {
            reported = done;
            progress::report(progress::Point::ChunkWritten, done);
            deadline.check();
        }
    }
    stopWorkers();
    const QByteArray indexBytes = chunks::encodeIndex(index);
    write(indexBytes.constData(), std::size_t(indexBytes.size()));
    handOver(start_ + off_t(stored_));
}

void ChunkedCopy::write(const char* data, std::size_t size) {
    const off_t at = start_ + off_t(stored_);
    fileio::writeAll(fd_, data, size, at, device_);
    stored_ += size;
    const off_t wholePages = (at + off_t(size)) / kPage * kPage;
    if (wholePages - handedOver_ >= kHandOver) {
        handOver(wholePages);
    }
}

void ChunkedCopy::handOver(off_t to) {
    if (to > handedOver_) {
        writeback_.written(handedOver_, std::size_t(to - handedOver_));
        handedOver_ = to;
    }
}

void ChunkedCopy::compressLoop() {
    zstd::Compressor compressor;
    std::vector<CompressionPace::Choice> choices;
    for (;;) {
        std::uint64_t n = 0;
        {
            std::unique_lock lock(mutex_);
            const auto roomOrDone = [&] {
                return stopping_ || failure_ || nextToTake_ >= batchCount_ ||
                       nextToTake_ < nextToWrite_ + kQueueDepth;
            };
            if (!roomOrDone()) {
                pace_.deviceSlower();
            }
            changed_.wait(lock, roomOrDone);
            if (stopping_ || failure_ || nextToTake_ >= batchCount_) {
                return;
            }
            n = nextToTake_++;
            choices.clear();
            for (std::uint64_t c = n * kChunksPerBatch; c < (n + 1) * kChunksPerBatch; ++c) {
                choices.push_back(pace_.choose(c));
            }
        }
        Batch& batch = queue_[n % kQueueDepth];
        try {
            makeBatch(batch, n, choices, compressor);
        } catch (...) {
            const std::lock_guard lock(mutex_);
            if (!failure_) {
                failure_ = std::current_exception();
            }
        }
        {
            const std::lock_guard lock(mutex_);
            batch.ready = true;
            for (std::size_t i = 0; i < batch.chunks.size(); ++i) {
                if (!choices[i].raw) {
                    pace_.tried(n * kChunksPerBatch + i, !batch.chunks[i].raw());
                }
            }
        }
        changed_.notify_all();
    }
}

void ChunkedCopy::makeBatch(Batch& batch, std::uint64_t n,
                            const std::vector<CompressionPace::Choice>& choices,
                            zstd::Compressor& compressor) {
    const std::uint64_t from = n * kBatchBytes;
    const auto size =
        static_cast<std::size_t>(std::min<std::uint64_t>(kBatchBytes, length_ - from));
    batch.original.resize(size);
    batch.chunks.clear();
    {
        const std::lock_guard lock(readMutex_);
        read_(batch.original.data(), size, from);
    }
    // Room for each chunk's frame header and the most its compression may write.
    batch.frames.resize(kChunksPerBatch *
                        (chunks::kFrameHeaderSize + zstd::bound(chunks::kChunkSize)));
    std::size_t at = 0;
    for (std::size_t done = 0, i = 0; done < size; ++i) {
        const char* original = batch.original.data() + done;
        const std::size_t length = std::min<std::size_t>(chunks::kChunkSize, size - done);
        char* stored = batch.frames.data() + at + chunks::kFrameHeaderSize;
        const std::size_t packed =
            choices[i].raw ? 0 : compressor.compress(original, length, stored, choices[i].level);
        if (packed == 0) {
            std::copy_n(original, length, stored);
        }
        chunks::Chunk c;
        c.offset = at;  // within the batch, until the writer knows where the batch goes
        c.length = std::uint32_t(length);
        c.storedLength = std::uint32_t(packed == 0 ? length : packed);
        c.crc = crc32c(0, original, length);
        c.storedCrc = packed == 0 ? c.crc : crc32c(0, stored, c.storedLength);
        chunks::encodeFrameHeader(c, batch.frames.data() + at);
        batch.chunks.push_back(c);
        at += chunks::kFrameHeaderSize + c.storedLength;
        done += length;
    }
    batch.frames.resize(at);
}

}  // namespace localdb
