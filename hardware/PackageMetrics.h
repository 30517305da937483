// Sampled values of one package and of each of its logical processors.
#pragma once

#include <cstdint>
#include <vector>

#include "hardware/CounterTrack.h"

namespace calyra {

// One logical processor's sampled values. The first coreCount entries of a package also carry
// the values of core 0, 1, ...
struct ThreadMetrics {
  CounterTrack tscTrack;
  CounterTrack coreCyclesTrack;
  CounterTrack refCyclesTrack;
  CounterTrack usageRefTrack;
  CounterTrack usageTscTrack;
  double frequency = 0.0;  // Hz
  double usage = 0.0;      // percent
  int32_t coreTemperature = 0;
  int32_t coreReadout = 0;
  int32_t thermalFlag = 0;
  int32_t prochotFlag = 0;
  int32_t criticalFlag = 0;
};

// One package's values as one caller samples them; every caller owns its own, so rates are
// measured over that caller's interval.
struct PackageMetrics {
  explicit PackageMetrics(uint32_t logicalCount = 0) : threads(logicalCount) {}

  EnergyTrack powerTrack;  // rate is the package power in W
  std::vector<ThreadMetrics> threads;
  double averageUsage = 0.0;
  double averageFrequency = 0.0;
  double maxFrequency = 0.0;
  int32_t packageTemperature = 0;
  int32_t packageReadout = 0;
  double voltage = 0.0;
  int32_t thermalAny = 0;
  int32_t prochotAny = 0;
  int32_t criticalAny = 0;

  // bit 0 thermal throttle, bit 1 PROCHOT, bit 2 critical temperature
  int32_t ThermalStatusCode() const { return thermalAny + 2 * prochotAny + 4 * criticalAny; }
};

}  // namespace calyra
