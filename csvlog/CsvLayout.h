// The console's CSV logs: their columns, header texts and row formats, written and read alike.
#pragma once

#include <cstddef>

// The layout of the console's two CSV logs, defined once: the console writes rows in it and the
// run report reads them back by the same column numbers.
namespace calyra::csv {

// The CPU log: a package row (CORE and THREAD empty) followed, at level 2, by a row per logical
// processor (UNCORE FREQ and THERMAL MARGIN empty).
enum CpuColumn : size_t {
  kTime,
  kPackage,
  kCore,
  kThread,
  kFrequency,
  kUncoreFrequency,
  kUsage,
  kTemperature,
  kReadout,
  kVoltage,
  kPower,
  kThermalStatus,
  kThermalMargin,
  kCpuColumnCount,
};

inline constexpr const char* kCpuLogHeader =
    "TIME,CPU,CORE,THREAD,FREQ(MHZ),UNCORE FREQ(MHZ),USAGE(%),TEMPERATURE(C),DTS,Voltage,POWER(W),"
    "THERMAL STATUS,THERMAL MARGIN\n";
// stamp, package, frequency, uncore frequency (MHz), usage, temperature, readout, voltage, power,
// thermal status, thermal margin
inline constexpr const char* kCpuPackageRow = "%s,%u,,,%.1f,%.1f,%.1f,%u,%u,%.3f,%.1f,%u,%.3f\n";
// stamp, package, core, thread, frequency (MHz), usage, temperature, readout, voltage, power,
// thermal status; the margin stays empty
inline constexpr const char* kCpuThreadRow = "%s,%u,%u,%u,%.1f,,%.1f,%u,%u,%.3f,%.1f,%u,\n";

// The memory log: a package row (MXB, CHNL and DIMM empty) followed, at level 2, by a row per
// populated DIMM (MXB and POWER empty).
enum MemColumn : size_t {
  kMemTime,
  kMemPackage,
  kMemoryBuffer,
  kChannel,
  kDimm,
  kMemTemperature,
  kDramPower,
  kMemColumnCount,
};
// A DIMM row ends after its temperature.
inline constexpr size_t kDimmRowColumns = kDramPower;

inline constexpr const char* kMemLogHeader = "TIME,MEM,MXB,CHNL,DIMM,TEMPERATURE(C),POWER(W)\n";
// stamp, package, mean DIMM temperature, DRAM power
inline constexpr const char* kMemPackageRow = "%s,%u,,,,%u,%.1f\n";
// stamp, package, channel, DIMM, temperature
inline constexpr const char* kMemDimmRow = "%s,%u,,%u,%u,%u\n";

}  // namespace calyra::csv
