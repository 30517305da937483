// Probing a package's sensor registers once, to say at start-up which figures are missing.
#include "hardware/SensorProbe.h"

#include <cstdio>
#include <functional>

#include "hardware/CPU.h"
#include "platform/IMSR.h"
#include "platform/Registers.h"

namespace calyra {

namespace {

// A sensor and the register it needs; `plausible` rejects what no supported processor reads.
struct SensorRegister {
  const char* figure;
  uint32_t index;
  std::function<bool(uint64_t)> plausible;
};

bool Any(uint64_t /*value*/) { return true; }

}  // namespace

std::vector<std::string> ProbeMissingSensors(CPU& cpu, IMSR& registers, bool dramPower) {
  const bool aperfMperf = registers.CycleCounterSource() == CycleCounters::kAperfMperf;
  std::vector<SensorRegister> sensors = {
      {"Package power", reg::kPowerUnit,
       [](uint64_t value) { return reg::kEnergyUnits.Extract(value) != 0; }},
      {"Package power", reg::kPackageEnergyStatus, Any},
      {"Power limit", reg::kPackagePowerLimit, Any},
      {"Temperatures", reg::kTemperatureTarget,
       [](uint64_t value) { return reg::kProchotTemperature.Extract(value) != 0; }},
      {"Package temperature", reg::kPackageThermalStatus, Any},
      {"Core temperatures and thermal status", reg::kThermalStatus, Any},
      {"Thermal margin", reg::kThermalMargin, Any},
      {"Voltage", reg::kPerfStatus, Any},
      {"Uncore frequency", reg::kUncorePerfStatus, Any},
      {"Thread frequency and usage", aperfMperf ? reg::kAperf : reg::kFixedCounter0 + 1, Any},
      {"Thread frequency and usage", aperfMperf ? reg::kMperf : reg::kFixedCounter0 + 2, Any},
      {"Base frequency", reg::kPlatformInfo, Any},
      {"TDP", reg::kPackagePowerInfo, Any},
  };
  if (dramPower) sensors.push_back({"DRAM power", reg::kDramEnergyStatus, Any});

  std::vector<std::string> missing;
  std::vector<std::string> figuresSaid;
  for (const SensorRegister& sensor : sensors) {
    uint64_t value = 0;
    const bool read = registers.ReadMSR(cpu.FirstLogicalProcessor(), sensor.index, &value);
    if (read && sensor.plausible(value)) continue;
    // One line a figure: its first missing register says why.
    bool said = false;
    for (const std::string& figure : figuresSaid) said = said || figure == sensor.figure;
    if (said) continue;
    figuresSaid.emplace_back(sensor.figure);
    char line[160];
    std::snprintf(line, sizeof line, "%s: not measured here, register 0x%X %s.", sensor.figure,
                  sensor.index,
                  read ? "reads a value no supported processor gives" : "cannot be read");
    missing.emplace_back(line);
  }
  return missing;
}

}  // namespace calyra
