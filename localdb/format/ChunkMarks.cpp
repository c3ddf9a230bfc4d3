/*
 * Keeps one bit per chunk in atomic 64-bit words.
 */
#include "localdb/format/ChunkMarks.h"

#include <cassert>

namespace localdb::format {

void ChunkMarks::reset(std::uint64_t count) {
    // Value-initialised: every word 0.
    words_ = std::make_unique<std::atomic<std::uint64_t>[]>((count + 63) / 64);
    count_ = count;
}

void ChunkMarks::mark(std::uint64_t chunk) {
    assert(chunk < count_);
    // The atomic OR keeps marks that other threads set in the same word; chunk 70 is bit 6 of word
    // 1.
    words_[chunk / 64].fetch_or(std::uint64_t(1) << (chunk % 64), std::memory_order_relaxed);
}

bool ChunkMarks::marked(std::uint64_t chunk) const {
    // A number out of range counts as unmarked.
    return chunk < count_ &&
           (words_[chunk / 64].load(std::memory_order_relaxed) >> (chunk % 64) & 1) != 0;
}

}  // namespace localdb::format
