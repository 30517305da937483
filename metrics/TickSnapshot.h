// Plain values of one sampling tick, copied on the sampling thread for the endpoint.
#pragma once

#include <cstdint>
#include <vector>

namespace calyra {

struct ThreadSnapshot {
  double frequencyHertz = 0;
  double busyRatio = 0;  // 0..1
};

struct CoreSnapshot {
  double temperatureCelsius = 0;
};

// A populated DIMM slot; the channel is counted within its controller.
struct DimmSnapshot {
  uint32_t controller = 0, channel = 0, dimm = 0;
  double temperatureCelsius = 0;
};

struct PackageSnapshot {
  double powerWatts = 0;
  uint64_t energyRaw = 0;  // the 32-bit energy-status count
  double energyUnitsPerJoule = 1;
  double powerLimitWatts = 0;
  double temperatureCelsius = 0;
  double thermalMarginCelsius = 0;
  bool thermalThrottle = false, prochot = false, criticalTemperature = false;
  double voltageVolts = 0;
  double uncoreFrequencyHertz = 0;
  std::vector<ThreadSnapshot> threads;
  std::vector<CoreSnapshot> cores;
  bool hasDram = false;
  double dramPowerWatts = 0;
  uint64_t dramEnergyRaw = 0;
  double dramEnergyUnitsPerJoule = 1;
  std::vector<DimmSnapshot> dimms;  // populated slots only
};

struct TickSnapshot {
  double unixSeconds = 0;
  std::vector<PackageSnapshot> packages;
};

}  // namespace calyra
