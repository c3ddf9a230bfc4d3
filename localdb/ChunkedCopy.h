#pragma once

#include "localdb/ChunkCopy.h"
#include "localdb/ChunkFormat.h"
#include "localdb/CompressionPace.h"
#include "localdb/Writeback.h"

#include <sys/types.h>
#include <QString>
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

// The copy of a backup into a version 2 set: the database's chunks compressed on threads of
// their own while the statement's thread writes the chunks done, in order, to the card. Between
// them a queue of a few chunks: the memory it takes stays the same at any database size. The
// compression follows the device (CompressionPace): a card on a slow stick gets small chunks, one
// on a fast disk gets written at the disk's speed with more chunks as they are.
class ChunkedCopy {
public:
    static constexpr std::size_t kChunksPerBatch = 16;
    static constexpr std::size_t kBatchBytes = kChunksPerBatch * chunks::kChunkSize;

    ChunkedCopy(ChunkCopy::Read read, int fd, off_t start, QString device);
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
    // How many chunks went in compressed (for the benchmark's and tests' eyes).
    std::uint64_t compressedChunks() const { return compressedChunks_; }

private:
    // A compressor's work at a time, and the writer's: a few chunks, read, compressed and
    // written together, so that neither the source, nor the card, nor the threads' hand-over
    // is paid for chunk by chunk.
    struct Batch {
        std::vector<char> original;  // the database's bytes
        std::vector<char> frames;    // its chunks' frames, one after the other
        std::vector<chunks::Chunk> chunks;
        bool ready = false;
    };

    void compressLoop();
    void makeBatch(Batch& batch, std::uint64_t number,
                   const std::vector<CompressionPace::Choice>& choices,
                   zstd::Compressor& compressor);
    void stopWorkers();
    void write(const char* data, std::size_t size);
    // Gives the writeback everything written up to `to`.
    void handOver(off_t to);

    ChunkCopy::Read read_;
    const int fd_;
    const off_t start_;
    off_t handedOver_;  // to the writeback, up to here
    const QString device_;
    Writeback writeback_;

    std::mutex mutex_;
    std::condition_variable changed_;
    std::vector<Batch> queue_;  // batch n in slot n % size
    std::uint64_t length_ = 0;
    std::uint64_t batchCount_ = 0;
    std::uint64_t nextToTake_ = 0;
    std::uint64_t nextToWrite_ = 0;
    CompressionPace pace_;
    bool stopping_ = false;
    std::exception_ptr failure_;
    std::mutex readMutex_;  // the source is read by one thread at a time

    std::uint32_t crc_ = 0;
    std::uint64_t stored_ = 0;
    std::uint64_t compressedChunks_ = 0;
    std::vector<std::thread> workers_;
};

}  // namespace localdb
