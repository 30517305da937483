#pragma once

#include "workloads/timing.hpp"

namespace calyra::workloads {

// Keeps the processor busy for `level` percent of every 10 ms period and asleep for the rest.
// Level 100 never sleeps.
class DutyCycle {
 public:
  static constexpr std::chrono::milliseconds kPeriod{10};
  static constexpr int kFullLevel = 100;

  DutyCycle(int levelPercent, Clock::time_point start);
  // Called between short slices of work.
  void pace(Clock::time_point now);

 private:
  Clock::duration busy_;
  Clock::time_point periodStart_;
  bool full_;
};

}  // namespace calyra::workloads
