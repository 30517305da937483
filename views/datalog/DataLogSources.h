// What one data log page samples and how it builds its rows.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "hardware/PackageMemoryInfo.h"
#include "hardware/PackageMetrics.h"
#include "views/datalog/DataLogRows.h"
#include "views/export/LogTable.h"

namespace calyra {

class SystemModel;

// What one data log page logs. It samples every package into records of its own, so its rates
// are measured over its own interval, and builds the rows without any widget.
class DataLogSource {
 public:
  virtual ~DataLogSource() = default;
  // A sample that writes nothing, so that the first logged rates have a previous reading.
  virtual void Sample(uint32_t package) = 0;
  // Samples `package` and appends its rows in the order they are written.
  virtual void Log(uint32_t package, const std::string& stamp, bool detailed,
                   std::vector<LogRow>& rows) = 0;
};

// The processor log: one PackageMetrics per package. The first call after creation writes
// nothing (it is never repeated, clearing the logs included).
class CpuLogSource final : public DataLogSource {
 public:
  explicit CpuLogSource(SystemModel& model);
  void Sample(uint32_t package) override;
  void Log(uint32_t package, const std::string& stamp, bool detailed,
           std::vector<LogRow>& rows) override;
  const PackageMetrics& Metrics(uint32_t package) const { return metrics_[package]; }

 private:
  SystemModel& model_;
  std::vector<PackageMetrics> metrics_;
  // Per package; the places of its logical processors are found once.
  std::vector<PackageReadings> readings_;
  bool firstCall_ = false;
};

// The memory log: one MemoryMetrics per package; buffered memory also samples its buffers.
class MemLogSource final : public DataLogSource {
 public:
  explicit MemLogSource(SystemModel& model);
  void Sample(uint32_t package) override;
  void Log(uint32_t package, const std::string& stamp, bool detailed,
           std::vector<LogRow>& rows) override;

 private:
  SystemModel& model_;
  std::vector<MemoryMetrics> metrics_;
  std::vector<bool> hasBuffers_;
};

// The source of log `kind` (kCpuLogKind or kMemLogKind).
std::unique_ptr<DataLogSource> CreateLogSource(int kind, SystemModel& model);

}  // namespace calyra
