// The data log's columns and the rows built from a package's readings.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "hardware/PackageMemoryInfo.h"
#include "hardware/PackageMetrics.h"
#include "hardware/ProcessorTopology.h"
#include "views/export/LogTable.h"

namespace calyra {

class MEM;

// A data log column: its header text and its width in pixels before the columns are fitted.
struct LogColumn {
  const char* text;
  int width;
};

inline constexpr std::array<LogColumn, 13> kCpuLogColumns = {{{"TIME", 110},
                                                              {"CPU", 35},
                                                              {"CORE", 35},
                                                              {"THREAD", 40},
                                                              {"FREQ (MHZ)", 50},
                                                              {"UNCORE FREQ (MHZ)", 50},
                                                              {"USAGE (%)", 40},
                                                              {"TEMPERATURE (C)", 50},
                                                              {"DTS", 35},
                                                              {"VOLTAGE (V)", 40},
                                                              {"POWER (W)", 40},
                                                              {"THERMAL STATUS", 40},
                                                              {"THERMAL MARGIN", 40}}};

inline constexpr std::array<LogColumn, 7> kMemLogColumns = {{{"TIME", 110},
                                                             {"MEM", 50},
                                                             {"MXB", 50},
                                                             {"CHANNEL", 70},
                                                             {"DIMM", 50},
                                                             {"TEMPERATURE (C)", 60},
                                                             {"POWER (W)", 60}}};

// The columns of log `kind` (kCpuLogKind or kMemLogKind).
std::vector<LogColumn> LogColumns(int kind);

// What a processor package row shows besides the page's own records.
struct PackageReadings {
  double uncoreHz = 0.0;
  double thermalMargin = 0.0;       // degrees, already decoded
  std::vector<ThreadPlace> places;  // core and thread of each package-local logical processor
};

// The processor log rows of one package in the order they are written: the package row, then
// (detailed) one row per logical processor. No usage rule here: usage is logged as measured.
void AppendCpuRows(const std::string& stamp, uint32_t package, const PackageMetrics& metrics,
                   const PackageReadings& readings, bool detailed, std::vector<LogRow>& rows);

// The memory log rows of one package in the order they are written: the memory row with the
// hottest populated DIMM and the memory power, then (detailed) the MXB rows and DIMM rows of
// buffered memory, or the DIMM rows by controller, channel and slot otherwise.
void AppendMemRows(const std::string& stamp, uint32_t package, const MEM& mem,
                   const MemoryMetrics& metrics, bool hasBuffers, bool detailed,
                   std::vector<LogRow>& rows);

}  // namespace calyra
