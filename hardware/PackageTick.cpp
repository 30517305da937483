// One sampling tick of a package's processor and memory values, in the shared order.
#include "hardware/PackageTick.h"

#include "hardware/PackageSampler.h"

namespace calyra {

void SamplePackageTick(PackageSampler& sampler, PackageMetrics& metrics) {
  sampler.samplePackagePower(metrics.powerTrack);
  sampler.sampleCores(metrics);
  metrics.packageReadout = sampler.samplePackageReadout();
  metrics.packageTemperature = sampler.samplePackageTemperature();
  sampler.sampleThreads(metrics.threads, metrics.averageUsage, metrics.averageFrequency,
                        metrics.maxFrequency);
  metrics.voltage = sampler.sampleVoltage();
}

void SampleMemoryTick(PackageMemoryInfo& info, MemoryMetrics& metrics, bool memoryBuffers) {
  info.sampleDramPower(metrics.dramPowerTrack);
  info.sampleDimmTemperatures(metrics);
  if (memoryBuffers) info.sampleBufferTemperatures();
}

}  // namespace calyra
