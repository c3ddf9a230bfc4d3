// How hard a backup compresses as the device and the data show themselves: the level first,
// then a growing share of chunks stored as they are, and no tries on data that does not shrink.
#include "localdb/CompressionPace.h"

#include <gtest/gtest.h>
#include <cstdint>

namespace {

using localdb::CompressionPace;

// How many of chunks [from, from + count) the pace stores untried.
int rawAmong(const CompressionPace& pace, std::uint64_t from, int count) {
    int raw = 0;
    for (int i = 0; i < count; ++i) {
        raw += pace.choose(from + std::uint64_t(i)).raw ? 1 : 0;
    }
    return raw;
}

TEST(LocalDbCompressionPace, EachStarvationStoresMoreAsTheyAre) {
    CompressionPace pace;
    // Level 1, then the faster level, then one more eighth of the chunks raw per step.
    const struct {
        int level;
        int rawOfSixteen;
    } steps[] = {{1, 0},  {-1, 0},  {-1, 2},  {-1, 4},  {-1, 6},
                 {-1, 8}, {-1, 10}, {-1, 12}, {-1, 14}, {-1, 16}};
    for (const auto& s : steps) {
        SCOPED_TRACE(pace.step());
        EXPECT_EQ(rawAmong(pace, 100, 16), s.rawOfSixteen);
        const CompressionPace::Choice c = pace.choose(101);
        if (!c.raw) {
            EXPECT_EQ(c.level, s.level);
        }
        pace.writerStarved();
    }
    // No further than all of them.
    EXPECT_EQ(rawAmong(pace, 0, 16), 16);
    // A device that holds the compressors up brings the compression back, step by step.
    for (int i = 0; i < CompressionPace::kSteps; ++i) {
        pace.deviceSlower();
    }
    EXPECT_EQ(rawAmong(pace, 0, 16), 0);
    EXPECT_EQ(pace.choose(0).level, 1);
}

TEST(LocalDbCompressionPace, DataThatDoesNotShrinkIsTriedLessAndLessOften) {
    CompressionPace pace;
    // Each chunk tried that does not shrink doubles the run of chunks stored untried after it.
    std::uint64_t next = 0;
    for (const std::uint64_t run : {1u, 2u, 4u, 8u, 16u, 32u, 64u, 64u}) {
        SCOPED_TRACE(run);
        ASSERT_FALSE(pace.choose(next).raw);
        pace.tried(next, false);
        EXPECT_EQ(rawAmong(pace, next + 1, int(run)), int(run));
        next += 1 + run;
    }
    // A chunk that shrinks again ends the backoff: the next failure waits one chunk only.
    ASSERT_FALSE(pace.choose(next).raw);
    pace.tried(next, true);
    EXPECT_FALSE(pace.choose(next + 1).raw);
    pace.tried(next + 1, false);
    EXPECT_TRUE(pace.choose(next + 2).raw);
    EXPECT_FALSE(pace.choose(next + 3).raw);
}

}  // namespace
