// Sampling each package for the processor and the memory log.
#include "views/datalog/DataLogSources.h"

#include "hardware/PackageTick.h"
#include "orchestration/SystemModel.h"
#include "views/datalog/DataLogRows.h"

namespace calyra {

// Each package gets metrics sized to its logical processor count, and the places of those
// processors are copied once here rather than on every tick.
CpuLogSource::CpuLogSource(SystemModel& model) : model_(model) {
  for (uint32_t p = 0; p < model.packageCount(); ++p) {
    const CPU& cpu = model.cpu(p);
    metrics_.emplace_back(cpu.LogicalProcessorCount());
    PackageReadings& readings = readings_.emplace_back();
    for (uint32_t i = 0; i < cpu.LogicalProcessorCount(); ++i)
      readings.places.push_back(cpu.Place(i));
  }
}

// Updates only this source's records, so the memory page's sampling does not shift the processor
// rates.
void CpuLogSource::Sample(uint32_t package) {
  SamplePackageTick(model_.sampler(package), metrics_[package]);
}

void CpuLogSource::Log(uint32_t package, const std::string& stamp, bool detailed,
                       std::vector<LogRow>& rows) {
  Sample(package);
  // The flag is shared by all packages, so only the single first call, whatever its package,
  // writes nothing.
  if (!firstCall_) {
    // The very first sample measures from an unknown start, so it is not shown.
    firstCall_ = true;
    return;
  }
  CPU& cpu = model_.cpu(package);
  PackageReadings& readings = readings_[package];
  // Uncore frequency and thermal margin are read fresh on every logged call.
  readings.uncoreHz = model_.sampler(package).uncoreFrequency();
  readings.thermalMargin = cpu.thermalMarginRaw();
  AppendCpuRows(stamp, package, metrics_[package], readings, detailed, rows);
}

MemLogSource::MemLogSource(SystemModel& model) : model_(model) {
  for (uint32_t p = 0; p < model.packageCount(); ++p) {
    metrics_.emplace_back();
    // Whether a package's memory sits behind buffers never changes, and asking reads a register.
    hasBuffers_.push_back(model.memoryInfo(p).hasMemoryBuffers());
  }
}

void MemLogSource::Sample(uint32_t package) {
  SampleMemoryTick(model_.memoryInfo(package), metrics_[package], hasBuffers_[package]);
}

// Unlike the processor source, every call writes rows, the first one included.
void MemLogSource::Log(uint32_t package, const std::string& stamp, bool detailed,
                       std::vector<LogRow>& rows) {
  Sample(package);
  AppendMemRows(stamp, package, model_.mem(package), metrics_[package], hasBuffers_[package],
                detailed, rows);
}

// Any kind other than kCpuLogKind gets the memory source.
std::unique_ptr<DataLogSource> CreateLogSource(int kind, SystemModel& model) {
  if (kind == kCpuLogKind) return std::make_unique<CpuLogSource>(model);
  return std::make_unique<MemLogSource>(model);
}

}  // namespace calyra
