#pragma once

#include "workloads/command_line.hpp"
#include "workloads/timing.hpp"

namespace calyra::workloads {

// The memory workload's -delay. Unit: after each chunk of memory traffic the thread spins, off the
// memory bus, for delay / K of the time the chunk took, so its bandwidth falls to about
// 1 / (1 + delay / K) of full whatever the machine's own speed. K is 280 for read and write and
// 220 for read/write, fitted to the controller's delay table (read 40..240, write 50..220,
// read/write 45..170 for 90 % down to 50 %): the model then gives 88/78/70/64/54 % for read,
// 85/78/70/64/56 % for write and 83/76/71/65/56 % for read/write.
class Throttle {
 public:
  Throttle(int delay, MemOperation operation);
  void afterChunk(Clock::duration chunkTime);

 private:
  double factor_;  // delay / K
  Clock::duration owed_{};
};

}  // namespace calyra::workloads
