#include "localdb/CompressionPace.h"

#include <algorithm>

namespace localdb {
namespace {

// Steps 0-1 are levels; from step 2 on, (step - 1) chunks out of eight go raw, the rest at the
// faster level. Stronger levels than 1 cost twice the time for a few percent.
constexpr int kLevels[] = {1, -1};
constexpr int kLevelSteps = 2;
constexpr int kRawEighths = 8;
constexpr std::uint64_t kLongestBackoff = 64;

}  // namespace

CompressionPace::Choice CompressionPace::choose(std::uint64_t chunk) const {
    if (chunk < untriedUntil_) {
        return {true, kLevels[kLevelSteps - 1]};
    }
    if (step_ < kLevelSteps) {
        return {false, kLevels[step_]};
    }
    const int rawEighths = step_ - kLevelSteps + 1;
    // Chunk n is raw when the count of raw chunks up to it steps up at n.
    const std::uint64_t slot = chunk % kRawEighths;
    const bool raw = (slot + 1) * std::uint64_t(rawEighths) / kRawEighths !=
                     slot * std::uint64_t(rawEighths) / kRawEighths;
    return {raw, kLevels[kLevelSteps - 1]};
}

void CompressionPace::writerStarved() {
    step_ = std::min(step_ + 1, kSteps - 1);
}

void CompressionPace::tried(std::uint64_t chunk, bool shrank) {
    if (shrank) {
        backoff_ = 0;
        return;
    }
    backoff_ = std::min(backoff_ == 0 ? 1 : 2 * backoff_, kLongestBackoff);
    untriedUntil_ = std::max(untriedUntil_, chunk + 1 + backoff_);
}

void CompressionPace::deviceSlower() {
    step_ = std::max(step_ - 1, 0);
}

}  // namespace localdb
