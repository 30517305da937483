// Sampling every package's processor and memory values for the Monitor.
#include "views/monitor/MonitorSampling.h"

#include <utility>

#include "hardware/PackageTick.h"
#include "orchestration/SystemModel.h"

namespace calyra {

// Fills metrics_, memory_ and memoryBuffers_ in one loop over model.packageCount(), so the three
// vectors share one index and PackageCount(), which reads metrics_.size(), bounds all of them.
// Each PackageMetrics is sized by its package's logical processor count.
MonitorSampling::MonitorSampling(SystemModel& model) : model_(model) {
  for (uint32_t p = 0; p < model.packageCount(); ++p) {
    metrics_.emplace_back(model.cpu(p).LogicalProcessorCount());
    memory_.emplace_back();
    // The buffer layout is found once at start-up; asking again would cost a register read per
    // tick.
    memoryBuffers_.push_back(model.memoryInfo(p).hasMemoryBuffers());
  }
}

// places[i] holds the core and thread of package-local logical processor i, in index order. mem is
// the address of the model's own MEM for the package, and memoryBuffers repeats the flag read at
// construction.
std::vector<MonitorPackage> MonitorSampling::Packages() const {
  std::vector<MonitorPackage> packages;
  for (uint32_t p = 0; p < PackageCount(); ++p) {
    const CPU& cpu = model_.cpu(p);
    std::vector<ThreadPlace> places;
    for (uint32_t i = 0; i < cpu.LogicalProcessorCount(); ++i) places.push_back(cpu.Place(i));
    packages.push_back({cpu.LogicalProcessorCount(), cpu.PackageCoreCount(), cpu.SmtIsActive(),
                        std::move(places), &model_.mem(p), memoryBuffers_[p]});
  }
  return packages;
}

// Advances only this object's metrics_ entry for the package, so repeated calls measure rates
// across this object's own calls.
void MonitorSampling::SamplePackage(uint32_t package) {
  SamplePackageTick(model_.sampler(package), metrics_[package]);
}

void MonitorSampling::SampleMemory(uint32_t package) {
  SampleMemoryTick(model_.memoryInfo(package), memory_[package], memoryBuffers_[package]);
}

double MonitorSampling::UncoreHz(uint32_t package) const {
  return model_.sampler(package).uncoreFrequency();
}

double MonitorSampling::ThermalMargin(uint32_t package) const {
  return model_.cpu(package).thermalMarginRaw();
}

}  // namespace calyra
