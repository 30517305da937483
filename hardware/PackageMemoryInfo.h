// A package's memory values for the views and logs, and the record each caller samples into.
#pragma once

#include <cstdint>
#include <string>

#include "hardware/CounterTrack.h"

namespace calyra {

class Clock;
class CPU;
class MEM;
class MemoryFacts;

// One package's memory values as one caller samples them.
struct MemoryMetrics {
  EnergyTrack dramPowerTrack;  // rate is the memory power in W
  // Average DIMM temperature per memory controller; created holding 0 and 1.
  int32_t controllerTemperature[2] = {0, 1};
};

// What the views and logs show of a package's memory: power from the memory energy counter,
// DIMM and buffer temperatures, and the node's free memory.
class PackageMemoryInfo {
 public:
  // Above this a memory-power sample cannot be real.
  static constexpr double kMaxPlausiblePowerW = 500.0;

  PackageMemoryInfo(CPU& cpu, MEM& mem, MemoryFacts& memory, Clock& clock);

  void sampleDramPower(EnergyTrack& powerTrack);
  void sampleDimmTemperatures(MemoryMetrics& metrics);
  bool hasMemoryBuffers();
  void sampleBufferTemperatures();
  double freeMemory();
  double totalMemory();

  const std::string& errorText() const { return error_; }
  double freeMemoryMB() const { return freeMB_; }
  double totalMemoryMB() const { return totalMB_; }

 private:
  CPU& cpu_;
  MEM& mem_;
  MemoryFacts& memory_;
  Clock& clock_;
  std::string error_;
  double freeMB_ = 0.0;
  double totalMB_ = 0.0;
};

}  // namespace calyra
