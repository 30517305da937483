// Probing a package's sensor registers once, to say at start-up which figures are missing.
#include "hardware/SensorProbe.h"

#include <algorithm>
#include <cstdio>

#include "hardware/CPU.h"
#include "platform/IMSR.h"
#include "platform/Registers.h"

namespace calyra {

namespace {

// A sensor and the register it needs; a register with a field that no supported processor reads
// as 0 names that field.
struct SensorRegister {
  const char* figure;
  uint32_t index;
  const reg::Field* nonZero;
};

}  // namespace

std::vector<std::string> ProbeMissingSensors(CPU& cpu, IMSR& registers, bool dramPower) {
  const bool aperfMperf = registers.CycleCounterSource() == CycleCounters::kAperfMperf;
  std::vector<SensorRegister> sensors = {
      {"Package power", reg::kPowerUnit, &reg::kEnergyUnits},
      {"Package power", reg::kPackageEnergyStatus, nullptr},
      {"Power limit", reg::kPackagePowerLimit, nullptr},
      {"Temperatures", reg::kTemperatureTarget, &reg::kProchotTemperature},
      {"Package temperature", reg::kPackageThermalStatus, nullptr},
      {"Core temperatures and thermal status", reg::kThermalStatus, nullptr},
      {"Thermal margin", reg::kThermalMargin, nullptr},
      {"Voltage", reg::kPerfStatus, nullptr},
      {"Uncore frequency", reg::kUncorePerfStatus, nullptr},
      {"Thread frequency and usage", aperfMperf ? reg::kAperf : reg::kFixedCounter0 + 1, nullptr},
      {"Thread frequency and usage", aperfMperf ? reg::kMperf : reg::kFixedCounter0 + 2, nullptr},
      {"Base frequency", reg::kPlatformInfo, nullptr},
      {"TDP", reg::kPackagePowerInfo, nullptr},
  };
  if (dramPower) sensors.push_back({"DRAM power", reg::kDramEnergyStatus, nullptr});

  std::vector<std::string> missing;
  std::vector<std::string> figuresSaid;
  for (const SensorRegister& sensor : sensors) {
    uint64_t value = 0;
    const bool read = registers.ReadMSR(cpu.FirstLogicalProcessor(), sensor.index, &value);
    const bool plausible = sensor.nonZero == nullptr || sensor.nonZero->Extract(value) != 0;
    if (read && plausible) continue;
    // One line a figure: its first missing register says why.
    if (std::find(figuresSaid.begin(), figuresSaid.end(), sensor.figure) != figuresSaid.end()) {
      continue;
    }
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
