// The memory workload's delay as a bandwidth share, and spinning for a duration.
#include "workloads/Throttle.h"

#include <algorithm>

namespace calyra::workloads {
namespace {

constexpr double kReadUnits = 280.0;
constexpr double kWriteUnits = 280.0;
constexpr double kReadWriteUnits = 220.0;

double UnitsFor(MemOperation operation) {
  switch (operation) {
    case MemOperation::kRead:
      return kReadUnits;
    case MemOperation::kWrite:
      return kWriteUnits;
    case MemOperation::kReadWrite:
      return kReadWriteUnits;
  }
  return kReadUnits;
}

}  // namespace

// For example, delay 280 with read gives 1 / (1 + 1) = 0.5 of full bandwidth, and delay 0 gives
// 1.0.
Throttle::Throttle(int delay, MemOperation operation, Clock::time_point start)
    : fraction_(1.0 / (1.0 + delay / UnitsFor(operation))), nextBurst_(start + kBurstInterval) {}

Clock::duration Throttle::PauseAfter(std::size_t bytes, Clock::duration chunkTime,
                                     Clock::time_point now) {
  // At a fraction of 1 or more (delay 0 or below), nothing is timed and no pause is ever asked
  // for.
  if (fraction_ >= 1.0) return {};
  if (InBurst()) {
    // Chunks 0..3 of a burst are skipped and chunks 4..7 are summed, so the rate comes from the
    // four warmed-up chunks.
    if (burstChunk_ >= kWarmUpChunks) {
      burstBytes_ += bytes;
      burstTime_ += chunkTime;
    }
    if (++burstChunk_ == kBurstChunks) {
      secondsPerByte_ = ToSeconds(burstTime_) / static_cast<double>(burstBytes_);
    }
  } else if (now >= nextBurst_) {
    nextBurst_ = now + kBurstInterval;
    burstChunk_ = 0;
    burstBytes_ = 0;
    burstTime_ = {};
  }
  if (secondsPerByte_ == 0.0) return {};

  // For example, a chunk measured at 100 µs at full speed, with a fraction of 0.5, is allowed 200
  // µs. If it took 100 µs, owed_ grows by 100 µs.
  const std::chrono::duration<double> allowed(static_cast<double>(bytes) * secondsPerByte_ /
                                              fraction_);
  owed_ += std::chrono::duration_cast<Clock::duration>(allowed) - chunkTime;
  // Debt from falling behind is capped at kMostBehind.
  owed_ = std::max<Clock::duration>(owed_, -Clock::duration(kMostBehind));
  // A burst runs its chunks back to back; what it gains is paused off after it.
  if (InBurst() || owed_ <= Clock::duration::zero()) return {};
  return owed_;
}

// Busy-waits with the x86 pause hint. The returned elapsed time may exceed `duration`, and passing
// it to Throttle::Paused credits that overshoot.
Clock::duration SpinFor(Clock::duration duration) {
  const Clock::time_point start = Clock::now();
  Clock::time_point now = start;
  while (now - start < duration) {
    __builtin_ia32_pause();
    now = Clock::now();
  }
  return now - start;
}

}  // namespace calyra::workloads
