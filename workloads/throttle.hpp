#pragma once

#include "workloads/command_line.hpp"
#include "workloads/timing.hpp"

namespace calyra::workloads {

// The memory workload's -delay. Unit: after each chunk of memory traffic the thread spins, off the
// memory bus, for delay / K of the time the chunk took, so bandwidth falls to about
// 1 / (1 + delay / K) of full. K is fitted per operation so that the controller's delay table
// (read 40..240, write 50..220, read/write 45..170 for 90 % down to 50 %) lands near its power
// levels; the measured fit is in the workloads' notes.
class Throttle {
 public:
  Throttle(int delay, MemOperation operation);
  void afterChunk(Clock::duration chunkTime);

 private:
  double factor_;  // delay / K
  Clock::duration owed_{};
};

}  // namespace calyra::workloads
