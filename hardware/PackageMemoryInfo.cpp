// Sampling a package's memory power, DIMM and buffer temperatures and free memory.
#include "hardware/PackageMemoryInfo.h"

#include "hardware/CPU.h"
#include "hardware/CpuGenerations.h"
#include "hardware/MEM.h"
#include "platform/MemoryFacts.h"

namespace calyra {

namespace {
// Together with the kTesselEP signature, this platform ID is what hasMemoryBuffers requires.
constexpr uint32_t kPlatformIdWithBuffers = 7;
}  // namespace

PackageMemoryInfo::PackageMemoryInfo(CPU& package, MEM& memoryModel, MemoryFacts& facts,
                                     Clock& timeSource)
    : cpu_(package), mem_(memoryModel), memory_(facts), clock_(timeSource) {}

// The rate from UpdateEnergyTrack is in raw counts and is divided by the DRAM energy unit. A
// result above kMaxPlausiblePowerW (500 W here, against the sampler's 1000 W) is replaced by the
// previous rate.
void PackageMemoryInfo::sampleDramPower(EnergyTrack& powerTrack) {
  if (!mem_.hasDramPower) return;
  const auto raw = static_cast<uint64_t>(mem_.dramEnergyRaw());
  const double previous = powerTrack.rate;
  UpdateEnergyTrack(powerTrack, raw, SampleTime(clock_));
  powerTrack.rate /= cpu_.DramEnergyUnitDivisor();
  if (powerTrack.rate > kMaxPlausiblePowerW) powerTrack.rate = previous;
}

void PackageMemoryInfo::sampleDimmTemperatures(MemoryMetrics& metrics) {
  if (!mem_.hasDimmTemps) return;
  // At most two controllers are read, matching the size of controllerTemperature.
  for (uint32_t i = 0; i < mem_.controllers.size() && i < 2; ++i) {
    uint32_t sum = 0;
    uint32_t count = 0;
    MemoryController& controller = mem_.controllers[i];
    for (uint32_t ch = 0; ch < controller.channels.size(); ++ch) {
      for (uint32_t d = 0; d < controller.channels[ch].dimms.size(); ++d) {
        DimmSlot& slot = controller.channels[ch].dimms[d];
        if (!slot.populated) continue;
        // Only populated slots are read, and each reading is also kept in its slot.
        slot.temperature = mem_.readDimmTemperature(i, ch, d);
        sum += static_cast<uint32_t>(slot.temperature);
        ++count;
      }
    }
    // Integer mean over the populated slots, so 40 and 45 give 42. With no populated slot, or
    // readings summing to 0, the result is 0.
    metrics.controllerTemperature[i] = sum != 0 ? static_cast<int32_t>(sum / count) : 0;
  }
}

// Reads the signature and platform ID on every call.
bool PackageMemoryInfo::hasMemoryBuffers() {
  return (cpu_.ProcessorSignature() & kSteppingMask) == signature::kTesselEP &&
         cpu_.platformId() == kPlatformIdWithBuffers;
}

void PackageMemoryInfo::sampleBufferTemperatures() {
  for (uint32_t b = 0; b < mem_.buffers.size(); ++b) {
    MemoryBuffer& buffer = mem_.buffers[b];
    if (!buffer.present) continue;
    for (uint32_t m = 0; m < buffer.links.size(); ++m) {
      buffer.links[m].temperature = static_cast<int32_t>(mem_.readBufferTemperature(b, m));
    }
  }
}

double PackageMemoryInfo::freeMemory() {
  // Uses the NUMA node that discover found for the package's first logical processor.
  freeMB_ = memory_.FreeNodeMemoryMB(mem_.numaNode);
  return freeMB_;
}

double PackageMemoryInfo::totalMemory() {
  totalMB_ = memory_.TotalSystemMemoryMB();
  return totalMB_;
}

}  // namespace calyra
