#pragma once

#include <cstdint>

namespace localdb {

// How hard a backup compresses, following what its card's device takes. The copy's writer
// waiting for a chunk still being compressed means the device is faster than the compression:
// the pace steps towards less work (a faster level, then more and more chunks stored as they
// are). A compressor waiting for room in the queue means the device is the slower: the pace
// steps towards smaller chunks (a stronger level). Data that does not compress is not tried
// chunk after chunk: after a chunk that did not shrink, the next 1, 2, 4 ... up to 64 chunks go
// in as they are untried, until a chunk tried shrinks again. Not thread-safe: the copy holds its
// lock.
class CompressionPace {
public:
    struct Choice {
        bool raw;   // store the chunk as it is, without trying
        int level;  // otherwise, zstd's level
    };

    // For chunk number `chunk`: raw chunks are spread evenly among the others.
    Choice choose(std::uint64_t chunk) const;

    void writerStarved();
    void deviceSlower();
    // Chunk `chunk`, tried, did or did not shrink.
    void tried(std::uint64_t chunk, bool shrank);

    int step() const { return step_; }
    static constexpr int kSteps = 10;

private:
    int step_ = 0;                    // zstd level 1 to start with
    std::uint64_t untriedUntil_ = 0;  // chunks before this one go in untried
    std::uint64_t backoff_ = 0;
};

}  // namespace localdb
