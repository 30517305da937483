// The memory workload's -delay, holding each thread's bandwidth to a share of its full speed.
#pragma once

#include <cstddef>

#include "workloads/CommandLine.h"
#include "workloads/Timing.h"

namespace calyra::workloads {

// The memory workload's -delay. Unit: a delay d holds the thread's bandwidth at 1 / (1 + d / K) of
// its full bandwidth, whatever the machine's own speed. K is 280 for read and write and 220 for
// read/write, fitted to the controller's delay table (read 40..240, write 50..220, read/write
// 45..170 for 90 % down to 50 %), which then gives 88/78/70/64/54 % for read, 85/78/70/64/56 % for
// write and 83/76/71/65/56 % for read/write.
//
// The full bandwidth is the thread's own: a burst of chunks back to back, timed once the memory
// system has caught up, at the start and every kBurstInterval after. Otherwise the thread pauses
// after a chunk for as long as its traffic is ahead of the target rate. Pacing against the rate
// rather than against each chunk's own time keeps the level where chunks run slower after a
// pause (written chunks measured up to 1.7 times slower).
class Throttle {
 public:
  static constexpr int kBurstChunks = 8;
  static constexpr int kWarmUpChunks =
      4;  // of a burst, not timed: the first after a pause are slow
  static constexpr std::chrono::milliseconds kBurstInterval{100};
  // A thread that fell behind its rate (a slow stretch, a preemption) catches up at full speed for
  // at most this long, so one stall never turns into a long unthrottled stretch.
  static constexpr std::chrono::milliseconds kMostBehind{5};

  Throttle(int delay, MemOperation operation, Clock::time_point start);
  // The pause owed after a chunk: `bytes` of traffic that took `chunkTime` and ended at `now`.
  Clock::duration PauseAfter(std::size_t bytes, Clock::duration chunkTime, Clock::time_point now);
  // The pause actually taken; an overshoot is credited to the next chunk.
  void Paused(Clock::duration taken) { owed_ -= taken; }

 private:
  bool InBurst() const { return burstChunk_ < kBurstChunks; }

  double fraction_;  // of full bandwidth
  Clock::time_point nextBurst_;
  int burstChunk_ = 0;
  std::size_t burstBytes_ = 0;
  Clock::duration burstTime_{};
  double secondsPerByte_ = 0.0;  // at full bandwidth; 0 until the first burst has ended
  Clock::duration owed_{};       // pause the traffic so far asks for; negative when behind
};

// Spins for `duration` (the pauses are microseconds long, far below the sleep granularity) and
// returns the time it took.
Clock::duration SpinFor(Clock::duration duration);

}  // namespace calyra::workloads
