#include "localdb/card/CompressionTries.h"

#include <array>
#include <cstdint>
#include <cstring>

namespace localdb::card {
namespace {

// A sample's words that come again, at least this part of them: repeats that save a sixteenth
// and more. (A page of random bytes with some room left in it repeats a few words of zeros, and
// saves too little.)
constexpr std::size_t kLeastRepeatShare = 12;
// At most this many distinct byte values in the sample: each takes at most 7.5 bits, which saves a
// sixteenth. A sample of random bytes has nearly all 256 (251 of 1024 sampled, 221 of 512).
constexpr unsigned kMostDistinctBytes = 181;
constexpr unsigned kTableBits = 9;
// A word of every 16 bytes: a quarter of the time of looking at them all (a tenth of what the fast
// level takes on bytes that do not shrink), and still some hundreds of words a chunk.
constexpr std::size_t kStep = 16;

}  // namespace

bool CompressionTries::worthTrying(const char* bytes, std::size_t size) {
    if (failedInRow_ < kRunBeforeGlance || untried_ + 1 >= kRetryEvery) {
        return true;
    }
    if (looksCompressible(bytes, size)) {
        return true;
    }
    ++untried_;
    return false;
}

void CompressionTries::tried(bool shrank) {
    untried_ = 0;
    failedInRow_ = shrank ? 0 : failedInRow_ + 1;
}

bool looksCompressible(const char* bytes, std::size_t size) {
    // Words of 8 bytes, each against the last word whose hash it shares: a match finder's first
    // look, without the search. Two bytes of each count for the distinct values.
    std::array<std::uint64_t, std::size_t(1) << kTableBits> last{};
    std::array<std::uint64_t, 4> seen{};  // a bit per byte value
    std::size_t words = 0;
    std::size_t repeats = 0;
    for (std::size_t at = 0; at + 8 <= size; at += kStep, ++words) {
        std::uint64_t word = 0;
        std::memcpy(&word, bytes + at, 8);
        const std::size_t slot = std::size_t((word * 0x9E3779B97F4A7C15ULL) >> (64 - kTableBits));
        // The table starts as zeros: a word of zeros, free space in a page, counts as a repeat
        // from the first.
        repeats += last[slot] == word;
        last[slot] = word;
        const unsigned low = unsigned(word & 0xff);
        const unsigned middle = unsigned((word >> 32) & 0xff);
        seen[low >> 6] |= std::uint64_t(1) << (low & 63);
        seen[middle >> 6] |= std::uint64_t(1) << (middle & 63);
    }
    if (words == 0) {
        return true;
    }
    if (repeats * kLeastRepeatShare >= words) {
        return true;
    }
    unsigned distinct = 0;
    for (const std::uint64_t bits : seen) {
        distinct += unsigned(__builtin_popcountll(bits));
    }
    return distinct <= kMostDistinctBytes;
}

}  // namespace localdb::card
