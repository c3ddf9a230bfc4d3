#pragma once

#include "localdb/format/ChunkFormat.h"
#include "localdb/io/PageBuffer.h"
#include "localdb/io/RawCopy.h"
#include "localdb/io/Writeback.h"

#include <sys/types.h>
#include <QString>
#include <condition_variable>
#include <cstdint>
#include <exception>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace localdb::io {
class Deadline;
}

namespace localdb::io::zstd {
class Compressor;
}

namespace localdb::card {

// The copy of a backup into a version 2 set. Compressors on threads of their own read the
// database's batches of chunks and compress every chunk; the statement's thread writes the
// batches to the card in order as they come, waiting for each. A chunk is stored as it is only
// when it does not shrink. The queue between them holds a few batches, so that reading,
// compressing and writing overlap; the memory it takes stays the same at any size.
class ChunkWriter {
public:
    static constexpr std::size_t kBatchBytes = std::size_t(256) << 10;
    static constexpr std::size_t kQueueDepth = 12;

    // `read` is called from several threads at once. `chunkSize`: chunks::chunkSizeFor the
    // database's page size.
    ChunkWriter(io::RawCopy::Read read, std::uint32_t chunkSize, int fd, off_t start,
                QString device);
    ~ChunkWriter();
    ChunkWriter(const ChunkWriter&) = delete;
    ChunkWriter& operator=(const ChunkWriter&) = delete;

    // Writes the chunks of the source's bytes [0, length) and then the chunk index, from
    // `start` on. Throws Failure on an I/O error, and the deadline's failure between chunks.
    void copyAll(std::uint64_t length, const io::Deadline& deadline);
    // Returns once every byte written is on disk (throws Failure when it cannot be).
    void finish() { writeback_.finish(); }

    // CRC-32C of the database's bytes copied, and how many bytes the card took for them.
    std::uint32_t crc() const { return crc_; }
    std::uint64_t stored() const { return stored_; }

private:
    struct Batch {
        std::uint64_t number = UINT64_MAX;
        bool claimed = false;      // by a compressor, until the writer has written it
        bool ready = false;        // compressed, for the writer to take
        std::vector<char> stored;  // its chunks' stored bytes, one after the other
        std::vector<format::chunks::Chunk> chunks;
    };

    void compressLoop();
    // With the lock held: whether the compressors may take batch nextClaim_.
    bool claimable() const;
    // Reads the batch and compresses each of its chunks, or keeps it as it is.
    void compressBatch(Batch& batch, io::PageBuffer& original, io::zstd::Compressor& compressor);
    void writeBatch(Batch& batch, format::chunks::IndexWriter& index);
    void stopWorkers();
    // Writes `size` bytes at the end of what is written, up to the last page boundary; the rest
    // is carried over to the next write.
    void write(const char* bytes, std::size_t size);
    // Writes the bytes carried over: the last write.
    void writeCarried();
    void handOver(off_t to);
    std::size_t batchLength(std::uint64_t n) const;

    io::RawCopy::Read read_;
    const std::uint32_t chunkSize_;
    const std::size_t chunksPerBatch_;
    const int fd_;
    const off_t start_;
    off_t handedOver_;  // to the writeback, up to here
    const QString device_;
    io::Writeback writeback_;

    std::mutex mutex_;
    std::condition_variable batchDone_;           // the writer waits on it
    std::condition_variable workForCompressors_;  // the compressors wait on it
    std::vector<Batch> queue_;                    // batch n in slot n % size
    std::uint64_t length_ = 0;
    std::uint64_t batchCount_ = 0;
    std::uint64_t writerAt_ = 0;   // the first batch the writer has not yet taken
    std::uint64_t nextClaim_ = 0;  // the next batch for a compressor to take
    bool stopping_ = false;
    std::exception_ptr failure_;

    std::vector<char> carry_;  // the bytes written last past a page boundary
    std::size_t carried_ = 0;

    std::uint32_t crc_ = 0;
    std::uint64_t stored_ = 0;
    std::vector<std::thread> workers_;
};

}  // namespace localdb::card
