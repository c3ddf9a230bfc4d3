#pragma once

#include "localdb/ChunkCopy.h"
#include "localdb/ChunkFormat.h"
#include "localdb/CompressionPace.h"
#include "localdb/PageBuffer.h"
#include "localdb/Writeback.h"

#include <sys/types.h>
#include <QString>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <exception>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace localdb {

class Deadline;
namespace zstd {
class Compressor;
}

// The copy of a backup into a version 2 set. The statement's thread writes the database's
// batches of chunks to the card in order; compressors on threads of their own, at the lowest
// priority, compress batches ahead of it. A batch compressed by the time the writer reaches it
// goes in compressed; otherwise the writer waits for it at most as long as writing it as it is
// would take (measured on the writes so far), and then writes it as it is. So the copy is never
// slower than a raw one by more than that wait: on a slow stick nearly every chunk is
// compressed, on a fast disk the compression takes only what the disk leaves of the processors.
// The queue between them holds a few batches: the memory it takes stays the same at any size.
class ChunkedCopy {
public:
    static constexpr std::size_t kBatchBytes = std::size_t(256) << 10;
    static constexpr std::size_t kQueueDepth = 12;

    // TheDevices: as described above. EveryChunk: the writer waits for every batch, and the
    // compressors run at the priority of the statement's thread.
    enum class Pace { TheDevices, EveryChunk };

    // `read` is called from several threads at once. `chunkSize`: chunks::chunkSizeFor the
    // database's page size.
    ChunkedCopy(ChunkCopy::Read read, std::uint32_t chunkSize, int fd, off_t start, QString device,
                Pace pace);
    ~ChunkedCopy();
    ChunkedCopy(const ChunkedCopy&) = delete;
    ChunkedCopy& operator=(const ChunkedCopy&) = delete;

    // Writes the chunks of the source's bytes [0, length) and then the chunk index, from
    // `start` on. Throws Failure on an I/O error, and the deadline's failure between chunks.
    void copyAll(std::uint64_t length, const Deadline& deadline);
    // Returns once every byte written is on disk (throws Failure when it cannot be).
    void finish() { writeback_.finish(); }

    // CRC-32C of the database's bytes copied, and how many bytes the card took for them.
    std::uint32_t crc() const { return crc_; }
    std::uint64_t stored() const { return stored_; }

private:
    enum class State { Free, Compressing, Ready, Writing, Abandoned };
    struct Batch {
        std::uint64_t number = UINT64_MAX;
        State state = State::Free;
        std::vector<char> stored;  // its chunks' stored bytes, one after the other
        std::vector<chunks::Chunk> chunks;
        std::vector<bool> shrank;  // of each span tried: a chunk of it shrank
        // None of the chunks tried shrank: the writer writes the batch as it is, and `stored`
        // holds nothing.
        bool gainsNothing = false;
    };

    void compressLoop();
    // With the lock held: the batch the compressors may take next, or none.
    std::uint64_t claimable() const;
    void compressBatch(Batch& batch, PageBuffer& original, const std::vector<bool>& tries,
                       zstd::Compressor& compressor);
    // Tries the batch's chunks that are to be tried, and only those: whether any shrinks.
    bool anyShrinks(Batch& batch, PageBuffer& original, const std::vector<bool>& tries,
                    zstd::Compressor& compressor);
    // Reads batch `n` and writes its chunks as they are.
    void writeRaw(std::uint64_t n, chunks::IndexWriter& index);
    void writeCompressed(Batch& batch, chunks::IndexWriter& index);
    // Whether the writer, at batch `n`, takes the compressors' one: waits while it may.
    bool takeCompressed(std::unique_lock<std::mutex>& lock, std::uint64_t n);
    void stopWorkers();
    // Writes `size` bytes at the end of what is written, up to the last page boundary; the rest
    // is carried over to the next write.
    void write(const char* bytes, std::size_t size);
    // Writes the bytes carried over: the last write.
    void writeCarried();
    void handOver(off_t to);
    std::size_t batchLength(std::uint64_t n) const;
    // The pace's span that chunk `chunk` lies in.
    std::uint64_t spanOf(std::uint64_t chunk) const { return chunk / chunksPerSpan_; }

    ChunkCopy::Read read_;
    const std::uint32_t chunkSize_;
    const std::size_t chunksPerBatch_;
    // The pace decides what to try by spans of 16 KiB at least: whatever the chunks' size, it
    // steps over data that does not compress by the same runs of bytes.
    const std::size_t chunksPerSpan_;
    const std::size_t spansPerBatch_;
    const int fd_;
    const off_t start_;
    off_t handedOver_;  // to the writeback, up to here
    const QString device_;
    const Pace paceKind_;
    Writeback writeback_;

    std::mutex mutex_;
    std::condition_variable batchDone_;           // the writer waits on it
    std::condition_variable workForCompressors_;  // the compressors wait on it
    std::vector<Batch> queue_;                    // batch n in slot n % size
    std::uint64_t length_ = 0;
    std::uint64_t batchCount_ = 0;
    std::uint64_t writerAt_ = 0;   // the first batch the writer has not yet taken
    std::uint64_t nextClaim_ = 0;  // no batch below it is taken by a compressor
    CompressionPace pace_;
    bool stopping_ = false;
    std::exception_ptr failure_;

    // The writer's time per stored byte so far, in nanoseconds; 0 before its first write.
    double nanosecondsPerByte_ = 0;
    PageBuffer rawBuffer_{kBatchBytes + PageBuffer::kPage};
    std::vector<char> carry_;  // the bytes written last past a page boundary
    std::size_t carried_ = 0;

    std::uint32_t crc_ = 0;
    std::uint64_t stored_ = 0;
    std::vector<std::thread> workers_;
};

}  // namespace localdb
