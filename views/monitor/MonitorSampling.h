// The Monitor's own sampling state, one record per package.
#pragma once

#include <cstdint>
#include <vector>

#include "hardware/PackageMemoryInfo.h"
#include "hardware/PackageMetrics.h"
#include "hardware/ProcessorTopology.h"

namespace calyra {

class MEM;
class SystemModel;

// What the Monitor's rows are built from, per package.
struct MonitorPackage {
  uint32_t logicalCount = 0;
  uint32_t coreCount = 0;
  bool smtActive = false;
  std::vector<ThreadPlace> places;  // core and thread of each package-local logical processor
  const MEM* mem = nullptr;         // null: the package shows no memory rows
  bool memoryBuffers = false;       // DIMMs sit behind memory buffers (MXB)
};

// The Monitor's own sampling state: one PackageMetrics and one MemoryMetrics per package, so its
// rates are measured over its own interval whatever the other views do.
class MonitorSampling {
 public:
  explicit MonitorSampling(SystemModel& model);

  uint32_t PackageCount() const { return static_cast<uint32_t>(metrics_.size()); }
  std::vector<MonitorPackage> Packages() const;

  void SamplePackage(uint32_t package);
  // DRAM power and DIMM temperatures, and the buffer temperatures on MXB platforms.
  void SampleMemory(uint32_t package);

  const PackageMetrics& Metrics(uint32_t package) const { return metrics_[package]; }
  const MemoryMetrics& Memory(uint32_t package) const { return memory_[package]; }
  const std::vector<PackageMetrics>& AllMetrics() const { return metrics_; }
  double UncoreHz(uint32_t package) const;
  // Read now, in degrees.
  double ThermalMargin(uint32_t package) const;

 private:
  SystemModel& model_;
  std::vector<PackageMetrics> metrics_;
  std::vector<MemoryMetrics> memory_;
  std::vector<bool> memoryBuffers_;
};

}  // namespace calyra
