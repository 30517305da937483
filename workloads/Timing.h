// The workloads' clocks: absolute sleeps, thread CPU time and a fixed-period timer.
#pragma once

#include <chrono>

namespace calyra::workloads {

using Clock = std::chrono::steady_clock;  // CLOCK_MONOTONIC

inline constexpr std::chrono::seconds kProgressInterval{5};

// Sleeps to an absolute time on the monotonic clock, so that wake-ups do not drift.
void SleepUntil(Clock::time_point when);

// Processor time the calling thread has used.
Clock::duration ThreadCpuTime();

double ToSeconds(Clock::duration duration);

// Fires once per period, on a fixed schedule from its start.
class Periodic {
 public:
  Periodic(Clock::duration period, Clock::time_point start)
      : period_(period), next_(start + period) {}
  bool Due(Clock::time_point now) {
    if (now < next_) return false;
    next_ += period_;
    return true;
  }
  Clock::time_point Next() const { return next_; }

 private:
  Clock::duration period_;
  Clock::time_point next_;
};

}  // namespace calyra::workloads
