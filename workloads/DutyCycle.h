// A duty cycle that keeps the processor busy for a share of every 10 ms, counted in CPU time.
#pragma once

#include "workloads/Timing.h"

namespace calyra::workloads {

// Keeps the processor busy for `level` percent of every 10 ms period and asleep for the rest.
// The busy part is counted in this thread's processor time, not wall time, so that time taken by
// other programs on the same processor does not eat into the workload's share. Level 100 never
// sleeps.
class DutyCycle {
 public:
  static constexpr std::chrono::milliseconds kPeriod{10};
  static constexpr int kFullLevel = 100;

  DutyCycle(int levelPercent, Clock::time_point start);
  // Called between short slices of work.
  void Pace(Clock::time_point now);

 private:
  Clock::duration busy_;
  Clock::time_point periodStart_;
  Clock::duration periodCpuStart_;
  bool full_;
};

}  // namespace calyra::workloads
