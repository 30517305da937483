// Tests of the memory workload's throttle on a made-up clock.
#include "workloads/Throttle.h"

#include <gtest/gtest.h>

namespace calyra::workloads {
namespace {

using std::chrono::microseconds;

constexpr std::size_t kChunkBytes = std::size_t{1} << 20;
constexpr microseconds kFullSpeedChunk{100};
// Read units are 280, so this delay asks for half of full bandwidth.
constexpr int kHalfBandwidthDelay = 280;

// Feeds chunks of kChunkBytes one after another on a made-up clock.
struct Chunks {
  explicit Chunks(int delay) : throttle(delay, MemOperation::kRead, now) {}

  // Pause asked for after one chunk that took `took`; the pause is taken exactly.
  microseconds Next(microseconds took) {
    now += took;
    const Clock::duration pause = throttle.PauseAfter(kChunkBytes, took, now);
    throttle.Paused(pause);
    now += pause;
    return std::chrono::duration_cast<microseconds>(pause);
  }

  // Runs the first burst at full speed; returns the pause after it.
  microseconds FirstBurst() {
    microseconds pause{};
    for (int c = 0; c < Throttle::kBurstChunks; ++c) pause = Next(kFullSpeedChunk);
    return pause;
  }

  Clock::time_point now{};
  Throttle throttle;
};

TEST(Throttle, NoDelayNeverPauses) {
  Chunks chunks(0);
  for (int c = 0; c < 3 * Throttle::kBurstChunks; ++c)
    EXPECT_EQ(chunks.Next(kFullSpeedChunk), microseconds(0));
}

TEST(Throttle, TheFirstBurstRunsBackToBackAndSetsTheRate) {
  Chunks chunks(kHalfBandwidthDelay);
  // The warm-up chunks are slow and must not count; none of the burst pauses.
  for (int c = 0; c < Throttle::kWarmUpChunks; ++c)
    EXPECT_EQ(chunks.Next(5 * kFullSpeedChunk), microseconds(0));
  for (int c = Throttle::kWarmUpChunks; c < Throttle::kBurstChunks - 1; ++c) {
    EXPECT_EQ(chunks.Next(kFullSpeedChunk), microseconds(0));
  }
  // At half bandwidth a chunk of full-speed time is owed a pause as long.
  EXPECT_EQ(chunks.Next(kFullSpeedChunk), kFullSpeedChunk);
  EXPECT_EQ(chunks.Next(kFullSpeedChunk), kFullSpeedChunk);
}

TEST(Throttle, PacesAgainstTheRateSoSlowChunksGetShorterPauses) {
  Chunks chunks(kHalfBandwidthDelay);
  chunks.FirstBurst();
  // Chunks running slower after each pause: the pause shrinks, the rate stays at half.
  EXPECT_EQ(chunks.Next(microseconds(150)), microseconds(50));
  // A chunk slower than the rate allows puts the thread behind; it catches up without pausing.
  EXPECT_EQ(chunks.Next(microseconds(300)), microseconds(0));
  EXPECT_EQ(chunks.Next(microseconds(100)), microseconds(0));
  EXPECT_EQ(chunks.Next(microseconds(100)), microseconds(100));
}

TEST(Throttle, AStallIsCaughtUpForAtMostAFewMilliseconds) {
  Chunks chunks(kHalfBandwidthDelay);
  chunks.FirstBurst();
  chunks.Next(std::chrono::seconds(1));
  const int catchUpChunks = static_cast<int>(Throttle::kMostBehind / kFullSpeedChunk);
  for (int c = 0; c < catchUpChunks; ++c)
    ASSERT_EQ(chunks.Next(kFullSpeedChunk), microseconds(0)) << c;
  EXPECT_EQ(chunks.Next(kFullSpeedChunk), kFullSpeedChunk);
}

TEST(Throttle, MeasuresFullBandwidthAgainEveryInterval) {
  Chunks chunks(kHalfBandwidthDelay);
  chunks.FirstBurst();
  // Until the interval has passed, each full-speed chunk is paused as long again.
  const Clock::time_point nextBurst = Clock::time_point{} + Throttle::kBurstInterval;
  while (chunks.now + kFullSpeedChunk < nextBurst)
    ASSERT_EQ(chunks.Next(kFullSpeedChunk), kFullSpeedChunk);
  // The machine has become twice as fast. The first chunk that ends after the interval starts a
  // burst that runs back to back and then pauses off what it gained; the new rate holds after it.
  const microseconds faster = kFullSpeedChunk / 2;
  while (chunks.now + faster < nextBurst) ASSERT_GT(chunks.Next(faster), faster);
  for (int c = 0; c < Throttle::kBurstChunks; ++c)
    ASSERT_EQ(chunks.Next(faster), microseconds(0)) << c;
  EXPECT_GT(chunks.Next(faster), faster);
  EXPECT_EQ(chunks.Next(faster), faster);
}

}  // namespace
}  // namespace calyra::workloads
