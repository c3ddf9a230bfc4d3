#pragma once

#include <cstdint>

namespace localdb {

// What a backup's compressors do, as the device and the data show themselves. The writer never
// waits for a batch longer than writing it as it is would take: a batch not compressed by then
// goes in as it is, and the compressors lost the race for it. Each lost race moves them further
// ahead of the writer (up to the queue's depth), so that on a device faster than the compression
// they work on batches the writer reaches only once they are done; each run of batches won
// brings them a step back. Data that does not compress is not tried span after span (a span is
// 16 KiB of the database, or a chunk where chunks are larger): after a span none of whose chunks
// shrank, the next 1, 2, 4 ... up to 64 spans go in as they are untried, until a span tried
// shrinks again. Once the runs are long, only the one span after a run is tried, and the spans
// after it wait for what it shows: the compressors take batches well
// ahead, and would otherwise try a whole batch after every run. Not thread-safe: the copy holds
// its lock.
class CompressionPace {
public:
    // zstd's level: stronger levels cost twice the time for a few percent.
    static constexpr int kLevel = 1;

    explicit CompressionPace(std::uint64_t farthestLead) : farthestLead_(farthestLead) {}

    // Whether span number `span` is worth trying.
    bool tries(std::uint64_t span) const {
        return span >= untriedUntil_ && (backoff_ < kProbingBackoff || span == untriedUntil_);
    }
    // The first span worth trying, and the last one before a tried span shows more: a batch
    // with none in between is left to the writer.
    std::uint64_t firstTried() const { return untriedUntil_; }
    std::uint64_t lastTried() const {
        return backoff_ < kProbingBackoff ? UINT64_MAX : untriedUntil_;
    }
    // Span `span`, tried, did or did not shrink.
    void tried(std::uint64_t span, bool shrank);

    // How many batches ahead of the writer the compressors take their next one.
    std::uint64_t lead() const { return lead_; }
    // Whether the compressors may take batch `batch` at all.
    bool compresses(std::uint64_t batch) const { return batch >= pausedUntil_; }
    // The writer at batch `batch` did not (or did) find it compressed.
    void lostRace(std::uint64_t batch);
    void wonRace();

    static constexpr std::uint64_t kWinsPerStepBack = 16;
    // A race lost at the farthest lead pauses the compressors for this many batches: the device
    // is plainly faster than they are, and what they would do costs the writer's processor
    // more than it gains. Each pause is twice as long as the one before, up to the longest,
    // until the compressors win enough races in a row to step back.
    static constexpr std::uint64_t kPauseBatches = 32;
    static constexpr std::uint64_t kLongestPause = 1024;
    // From runs of this many untried spans on, only the span after the run is tried.
    static constexpr std::uint64_t kProbingBackoff = 16;

private:
    const std::uint64_t farthestLead_;
    std::uint64_t lead_ = 0;
    std::uint64_t wins_ = 0;
    std::uint64_t pausedUntil_ = 0;
    std::uint64_t pause_ = kPauseBatches;
    std::uint64_t untriedUntil_ = 0;  // spans before this one go in untried
    std::uint64_t backoff_ = 0;
};

}  // namespace localdb
