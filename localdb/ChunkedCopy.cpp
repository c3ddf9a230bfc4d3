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
constexpr std::size_t kQueueDepth = 32;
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
    chunkCount_ = (length + chunks::kChunkSize - 1) / chunks::kChunkSize;
    const long long planned = progress::chunksFor(length, fileio::kChunkSize);
    progress::report(progress::Point::Planned, planned);
    for (unsigned i = 0; i < compressorCount(); ++i) {
        workers_.emplace_back([this] { compressLoop(); });
    }

    std::vector<chunks::Chunk> index;
    index.reserve(chunkCount_);
    std::uint64_t copied = 0;
    long long reported = 0;
    for (std::uint64_t n = 0; n < chunkCount_; ++n) {
        Frame& frame = queue_[n % kQueueDepth];
        {
            std::unique_lock lock(mutex_);
            if (!frame.ready && !failure_ && n > 0) {
                pace_.writerStarved();
            }
            changed_.wait(lock, [&] { return frame.ready || failure_; });
            if (failure_) {
                std::rethrow_exception(failure_);
            }
        }
        frame.chunk.offset = stored_;
        chunks::encodeFrameHeader(frame.chunk, frame.bytes.data());
        crc_ = crc32c(crc_, frame.original.data(), frame.chunk.length);
        write(frame.bytes.data(), frame.bytes.size());
        index.push_back(frame.chunk);
        compressedChunks_ += frame.chunk.raw() ? 0 : 1;
        copied += frame.chunk.length;
        {
            const std::lock_guard lock(mutex_);
            frame.ready = false;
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
    for (;;) {
        std::uint64_t n = 0;
        CompressionPace::Choice choice{};
        {
            std::unique_lock lock(mutex_);
            const auto roomOrDone = [&] {
                return stopping_ || failure_ || nextToTake_ >= chunkCount_ ||
                       nextToTake_ < nextToWrite_ + kQueueDepth;
            };
            if (!roomOrDone()) {
                pace_.deviceSlower();
            }
            changed_.wait(lock, roomOrDone);
            if (stopping_ || failure_ || nextToTake_ >= chunkCount_) {
                return;
            }
            n = nextToTake_++;
            choice = pace_.choose(n);
        }
        Frame& frame = queue_[n % kQueueDepth];
        try {
            makeFrame(frame, n, choice, compressor);
        } catch (...) {
            const std::lock_guard lock(mutex_);
            if (!failure_) {
                failure_ = std::current_exception();
            }
        }
        {
            const std::lock_guard lock(mutex_);
            frame.ready = true;
            if (!choice.raw) {
                pace_.tried(n, !frame.chunk.raw());
            }
        }
        changed_.notify_all();
    }
}

void ChunkedCopy::makeFrame(Frame& frame, std::uint64_t n, CompressionPace::Choice choice,
                            zstd::Compressor& compressor) {
    const std::uint64_t from = n * chunks::kChunkSize;
    const auto size =
        static_cast<std::size_t>(std::min<std::uint64_t>(chunks::kChunkSize, length_ - from));
    frame.original.resize(size);
    {
        const std::lock_guard lock(readMutex_);
        read_(frame.original.data(), size, from);
    }
    frame.bytes.resize(chunks::kFrameHeaderSize + zstd::bound(size));
    char* stored = frame.bytes.data() + chunks::kFrameHeaderSize;
    const std::size_t packed =
        choice.raw ? 0 : compressor.compress(frame.original.data(), size, stored, choice.level);
    if (packed == 0) {
        std::copy_n(frame.original.data(), size, stored);
    }
    const std::size_t storedSize = packed == 0 ? size : packed;
    frame.bytes.resize(chunks::kFrameHeaderSize + storedSize);
    frame.chunk.length = std::uint32_t(size);
    frame.chunk.storedLength = std::uint32_t(storedSize);
    frame.chunk.crc = crc32c(0, frame.original.data(), size);
    frame.chunk.storedCrc = packed == 0 ? frame.chunk.crc : crc32c(0, stored, storedSize);
}

}  // namespace localdb
