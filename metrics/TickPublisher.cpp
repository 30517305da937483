// Reading sampled records into a published tick, and the publisher's own sampling.
#include "metrics/TickPublisher.h"

#include <algorithm>
#include <utility>

#include "hardware/CPU.h"
#include "hardware/MEM.h"
#include "hardware/PackageSampler.h"
#include "hardware/PackageTick.h"

namespace calyra {

namespace {

constexpr double kPercent = 100.0;

// Counts the populated slots first so the buffer is resized once to its exact size, then fills it
// in controller, channel and slot order. The m, n and d indices are positions within their parent
// vectors, so a channel number restarts at 0 in each controller. Example: two controllers, each
// with one channel whose slot 1 alone is populated, give two entries {0,0,1} and {1,0,1}.
void ReadDimms(const MEM& mem, std::vector<DimmSnapshot>& dimms) {
  size_t count = 0;
  for (const MemoryController& controller : mem.controllers) {
    for (const MemoryChannel& channel : controller.channels) {
      for (const DimmSlot& slot : channel.dimms) count += slot.populated ? 1 : 0;
    }
  }
  // A buffer handed back from an earlier tick usually has this size already, so the resize
  // allocates nothing.
  dimms.resize(count);
  size_t next = 0;
  for (uint32_t m = 0; m < mem.controllers.size(); ++m) {
    const std::vector<MemoryChannel>& channels = mem.controllers[m].channels;
    for (uint32_t n = 0; n < channels.size(); ++n) {
      for (uint32_t d = 0; d < channels[n].dimms.size(); ++d) {
        const DimmSlot& slot = channels[n].dimms[d];
        if (!slot.populated) continue;
        dimms[next++] = {m, n, d, static_cast<double>(slot.temperature)};
      }
    }
  }
}

}  // namespace

TickPublisher::TickPublisher(std::vector<SnapshotSource> packages, MetricsFeed& feed)
    : sources_(std::move(packages)), feed_(feed) {
  // Sized up front so that Read can index any package below the source count.
  tick_.packages.resize(sources_.size());
}

// `package` must be below the source count; `out` points into tick_, so only this package's entry
// is rewritten.
void TickPublisher::Read(uint32_t package, const PackageMetrics& cpu, const MemoryMetrics& memory) {
  // The feed hands back its previous buffer, which is empty after the first publish.
  if (tick_.packages.size() != sources_.size()) tick_.packages.resize(sources_.size());
  const SnapshotSource& source = sources_[package];
  CPU& processor = *source.cpu;
  PackageSnapshot& out = tick_.packages[package];
  // The raw count goes out beside the rate so that the feed can build the joule totals itself.
  out.powerWatts = cpu.powerTrack.rate;
  out.energyRaw = cpu.powerTrack.lastRaw;
  out.energyUnitsPerJoule = processor.EnergyUnitDivisor();
  out.powerLimitWatts = processor.powerLimit1();
  out.temperatureCelsius = cpu.packageTemperature;
  out.thermalMarginCelsius = processor.thermalMarginRaw();
  out.thermalThrottle = cpu.thermalAny != 0;
  out.prochot = cpu.prochotAny != 0;
  out.criticalTemperature = cpu.criticalAny != 0;
  out.voltageVolts = cpu.voltage;
  out.uncoreFrequencyHertz = source.sampler->uncoreFrequency();

  // The thread entries follow the order of the sampled records.
  out.threads.resize(cpu.threads.size());
  for (size_t i = 0; i < cpu.threads.size(); ++i)
    // Two counters read a moment apart can put the share a hair outside 0 to 1.
    out.threads[i] = {cpu.threads[i].frequency,
                      std::clamp(cpu.threads[i].usage / kPercent, 0.0, 1.0)};
  // The first coreCount thread entries carry the cores' values.
  const size_t cores = std::min<size_t>(processor.PackageCoreCount(), cpu.threads.size());
  // Only the thread entries up to the package's core count hold per-core values, capped by how
  // many threads were sampled.
  out.cores.resize(cores);
  for (size_t c = 0; c < cores; ++c)
    out.cores[c].temperatureCelsius = cpu.threads[c].coreTemperature;

  const MEM& mem = *source.mem;
  out.hasDram = mem.hasDramPower;
  // Without DRAM power the DRAM fields are zeroed, so a buffer reused from an earlier tick keeps
  // no stale values.
  out.dramPowerWatts = out.hasDram ? memory.dramPowerTrack.rate : 0;
  out.dramEnergyRaw = out.hasDram ? memory.dramPowerTrack.lastRaw : 0;
  out.dramEnergyUnitsPerJoule = processor.DramEnergyUnitDivisor();
  ReadDimms(mem, out.dimms);
}

// After PublishTick, tick_ holds whatever the feed hands back, which Read resizes before filling
// it again.
void TickPublisher::Publish(double unixSeconds) {
  tick_.unixSeconds = unixSeconds;
  feed_.PublishTick(tick_);
}

void TickPublisher::SampleAndPublish(double unixSeconds) {
  // The first call builds one record per package, with a CPU record sized to its logical processor
  // count.
  if (!primed_) {
    for (const SnapshotSource& source : sources_) {
      cpuRecords_.emplace_back(source.cpu->LogicalProcessorCount());
      memoryRecords_.emplace_back();
      memoryBuffers_.push_back(source.memoryInfo->hasMemoryBuffers() ? 1 : 0);
    }
  }
  for (uint32_t p = 0; p < sources_.size(); ++p) {
    // Samples on every call, the first one included, so the second call already has an interval
    // for its rates.
    SamplePackageTick(*sources_[p].sampler, cpuRecords_[p]);
    SampleMemoryTick(*sources_[p].memoryInfo, memoryRecords_[p], memoryBuffers_[p] != 0);
    if (primed_) Read(p, cpuRecords_[p], memoryRecords_[p]);
  }
  // Setting primed_ only after this check leaves the first call with nothing published.
  if (primed_) Publish(unixSeconds);
  primed_ = true;
}

}  // namespace calyra
