// What a backup's compressors do as the device and the data show themselves: further ahead of
// the writer with each race lost, a step back after a run of races won, a pause when even the
// farthest lead loses, and no tries on data that does not shrink.
#include "localdb/CompressionPace.h"

#include <gtest/gtest.h>
#include <algorithm>
#include <cstdint>

namespace {

using localdb::CompressionPace;

constexpr std::uint64_t kFarthest = 4;

TEST(LocalDbCompressionPace, LostRacesMoveTheCompressorsAheadAndWonRunsBringThemBack) {
    CompressionPace pace(kFarthest);
    EXPECT_EQ(pace.lead(), 0u);
    // Each race lost, one batch further ahead, up to the farthest.
    for (std::uint64_t expected : {1u, 2u, 3u, 4u}) {
        pace.lostRace(10);
        EXPECT_EQ(pace.lead(), expected);
        EXPECT_TRUE(pace.compresses(11)) << "no pause below the farthest lead";
    }
    // A run of wins one short of the step changes nothing; a loss starts the run again.
    for (std::uint64_t i = 1; i < CompressionPace::kWinsPerStepBack; ++i) {
        pace.wonRace();
    }
    EXPECT_EQ(pace.lead(), kFarthest);
    pace.wonRace();
    EXPECT_EQ(pace.lead(), kFarthest - 1);
    pace.lostRace(20);
    for (std::uint64_t i = 1; i < CompressionPace::kWinsPerStepBack; ++i) {
        pace.wonRace();
    }
    EXPECT_EQ(pace.lead(), kFarthest);
    // Never below none.
    CompressionPace fresh(kFarthest);
    for (std::uint64_t i = 0; i < 3 * CompressionPace::kWinsPerStepBack; ++i) {
        fresh.wonRace();
    }
    EXPECT_EQ(fresh.lead(), 0u);
}

// Each loss at the farthest lead pauses the compressors twice as long as the one before, up to
// the longest pause, until a run of wins steps them back.
TEST(LocalDbCompressionPace, LossesAtTheFarthestLeadPauseTheCompressorsLongerAndLonger) {
    CompressionPace pace(kFarthest);
    for (std::uint64_t i = 0; i < kFarthest; ++i) {
        pace.lostRace(100);
    }
    ASSERT_TRUE(pace.compresses(101));
    std::uint64_t at = 100;
    std::uint64_t expected = CompressionPace::kPauseBatches;
    for (int pause = 0; pause < 8; ++pause) {
        SCOPED_TRACE(pause);
        pace.lostRace(at);
        EXPECT_EQ(pace.lead(), kFarthest);
        EXPECT_FALSE(pace.compresses(at + 1));
        EXPECT_FALSE(pace.compresses(at + expected - 1));
        EXPECT_TRUE(pace.compresses(at + expected));
        at += expected;
        pace.wonRace();  // a win or two between the pauses changes nothing
        expected = std::min(2 * expected, CompressionPace::kLongestPause);
    }
    EXPECT_EQ(expected, CompressionPace::kLongestPause);
    for (std::uint64_t i = 0; i < CompressionPace::kWinsPerStepBack; ++i) {
        pace.wonRace();
    }
    ASSERT_EQ(pace.lead(), kFarthest - 1);
    pace.lostRace(at);
    pace.lostRace(at);
    EXPECT_TRUE(pace.compresses(at + CompressionPace::kPauseBatches));
}

TEST(LocalDbCompressionPace, DataThatDoesNotShrinkIsTriedLessAndLessOften) {
    CompressionPace pace(kFarthest);
    const auto untriedAmong = [&](std::uint64_t from, std::uint64_t count) {
        std::uint64_t untried = 0;
        for (std::uint64_t i = 0; i < count; ++i) {
            untried += pace.tries(from + i) ? 0 : 1;
        }
        return untried;
    };
    // Each chunk tried that does not shrink doubles the run of chunks stored untried after it.
    // Once the runs are long, the chunk after a run is tried alone: those after it wait for it.
    std::uint64_t next = 0;
    for (const std::uint64_t run : {1u, 2u, 4u, 8u, 16u, 32u, 64u, 64u}) {
        SCOPED_TRACE(run);
        ASSERT_TRUE(pace.tries(next));
        pace.tried(next, false);
        EXPECT_EQ(untriedAmong(next + 1, run), run);
        EXPECT_TRUE(pace.tries(next + 1 + run));
        EXPECT_EQ(untriedAmong(next + 2 + run, 16),
                  run < CompressionPace::kProbingBackoff ? 0u : 16u);
        next += 1 + run;
    }
    // A chunk that shrinks again ends the backoff: the next failure waits one chunk only.
    ASSERT_TRUE(pace.tries(next));
    pace.tried(next, true);
    EXPECT_TRUE(pace.tries(next + 1));
    pace.tried(next + 1, false);
    EXPECT_FALSE(pace.tries(next + 2));
    EXPECT_TRUE(pace.tries(next + 3));
}

}  // namespace
