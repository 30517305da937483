// The console's CSV logs: file names, per-package metric records and row writing.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "cli/ConsoleMachine.h"
#include "csvlog/CsvLayout.h"
#include "hardware/PackageMemoryInfo.h"
#include "hardware/PackageMetrics.h"

namespace calyra {

class CsvFile;

// Level 2 adds a row per logical processor and per populated DIMM.
inline constexpr uint32_t kDetailedLogLevel = 2;

// The log's own metric records of one package, so its rates are measured over its own second.
struct PackageLogRecords {
  PackageMetrics cpu;
  MemoryMetrics memory;
};
using LogRecords = std::vector<PackageLogRecords>;

// `logPath` is used as given: a folder must end in a separator, or the stamp joins its name.
std::string CpuLogFileName(const std::string& logPath, const std::string& stamp);
std::string MemLogFileName(const std::string& logPath, const std::string& stamp);

// One record pair per package, each sampled once: a fresh record measures from time zero, so
// that first sample is thrown away here.
LogRecords CreateLogRecords(const ConsoleMachine& machine);

// The rows of package p from its last sample, each line ending in "\n".
std::string CpuRows(const ConsoleMachine& machine, uint32_t package, const PackageMetrics& metrics,
                    uint32_t logLevel, const std::string& stamp);
std::string MemRows(const ConsoleMachine& machine, uint32_t package, const MemoryMetrics& metrics,
                    uint32_t logLevel, const std::string& stamp);

// Sample package p and write its rows; false when the file refused them.
bool WriteCpuRows(const ConsoleMachine& machine, uint32_t package, PackageMetrics& metrics,
                  uint32_t logLevel, const std::string& stamp, CsvFile& file);
bool WriteMemRows(const ConsoleMachine& machine, uint32_t package, MemoryMetrics& metrics,
                  uint32_t logLevel, const std::string& stamp, CsvFile& file);

}  // namespace calyra
