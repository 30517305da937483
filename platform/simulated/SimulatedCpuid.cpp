// The CPUID leaves of the simulated processors: vendor, features, caches, topology, brand.
#include "platform/simulated/SimulatedCpuid.h"

#include <cstring>
#include <iterator>

#include "platform/simulated/SimulatedConstants.h"

namespace calyra {

namespace {

// Takes four characters as they lie in memory, so the first character lands in the word's lowest
// byte on a little-endian host.
uint32_t TextWord(const char* text) {
  uint32_t word = 0;
  std::memcpy(&word, text, sizeof(word));
  return word;
}

}  // namespace

SimulatedCpuid::SimulatedCpuid(const SimulatedTopology& topology, uint32_t signature)
    : topology_(topology), signature_(signature) {
  // The brand and its terminator must fit the 48 bytes of three leaves; the words after it stay
  // zero.
  static_assert(sizeof(sim::kBrand) <= sizeof(brandWords_));
  std::memcpy(brandWords_.data(), sim::kBrand, sizeof(sim::kBrand));
}

CpuidRegisters SimulatedCpuid::Query(uint32_t processor, uint32_t leaf, uint32_t subleaf) const {
  const VirtualProcessor& self = topology_.Processor(processor);
  switch (leaf) {
    case cpuid_leaf::kVendor:
      // The vendor's characters 0 to 3 go in EBX, 4 to 7 in EDX and 8 to 11 in ECX, so reading
      // EBX, EDX, ECX in turn spells the string.
      return {sim::kHighestBasicLeaf, TextWord(sim::kVendor), TextWord(sim::kVendor + 8),
              TextWord(sim::kVendor + 4)};
    case cpuid_leaf::kFeatures:
      return Features(self);
    case cpuid_leaf::kCacheParameters:
      return Cache(subleaf);
    case cpuid_leaf::kThermalPower:
      return {sim::kThermalPowerEax, sim::kThermalPowerEbx, sim::kThermalPowerEcx, 0};
    case cpuid_leaf::kPerformanceMonitoring:
      // Version, counter count, width and event count occupy EAX bytes 0 to 3, giving 0x07300403.
      // EDX holds the fixed-counter count in bits 4..0 and their width from bit 5, giving 0x603.
      return {sim::kPerfMonVersion | (sim::kGeneralCounters << 8) | (sim::kCounterWidth << 16) |
                  (sim::kArchitecturalEvents << 24),
              0, 0, sim::kFixedCounters | (sim::kCounterWidth << 5)};
    case cpuid_leaf::kExtendedTopology:
      return Topology(self, subleaf);
    case cpuid_leaf::kHighestExtended:
      return {sim::kHighestExtendedLeaf, 0, 0, 0};
    case cpuid_leaf::kHighestExtended + 1:
      return {0, 0, sim::kExtendedFeaturesEcx, sim::kExtendedFeaturesEdx};
    case cpuid_leaf::kBrand0:
    case cpuid_leaf::kBrand0 + 1:
    case cpuid_leaf::kBrand2:
      return Brand(leaf);
    case cpuid_leaf::kHighestExtended + 6:
      return {0, 0, sim::kExtendedL2Ecx, 0};
    case cpuid_leaf::kAdvancedPowerManagement:
      return {0, 0, 0, sim::kInvariantTscBit};
    case cpuid_leaf::kAddressSizes:
      return {sim::kAddressSizes, 0, 0, 0};
    // Leaves not listed return all-zero registers.
    default:
      return {};
  }
}

CpuidRegisters SimulatedCpuid::Features(const VirtualProcessor& processor) const {
  // APIC id in bits 31..24, logical processors per package in 23..16, and the line size in
  // quadwords in 15..8 (8 means 64 bytes).
  const uint32_t ebx = (processor.apicId << 24) | (topology_.LogicalPerPackage() << 16) |
                       (sim::kClflushQuadwords << 8);
  return {signature_, ebx, sim::kFeatureFlagsEcx, sim::kFeatureFlagsEdx};
}

CpuidRegisters SimulatedCpuid::Cache(uint32_t subleaf) const {
  // Past the last cache every register is zero; type 0 ends the enumeration.
  if (subleaf >= std::size(sim::kCaches)) return {};
  const sim::CacheGeometry& cache = sim::kCaches[subleaf];
  const uint32_t cores = topology_.Shape().coresPerPackage;
  // The third level is shared by every APIC id of the package's id range; lower levels are shared
  // by one core's threads.
  const uint32_t sharing =
      cache.level == 3 ? (1u << topology_.PackageShift()) : topology_.Shape().threadsPerCore;
  // Count fields hold the value minus one: cores from bit 26, sharing from bit 14, then the level
  // in bits 7..5 and the type in bits 4..0.
  const uint32_t eax = ((cores - 1) << 26) | ((sharing - 1) << 14) | sim::kCacheSelfInitialising |
                       (cache.level << 5) | cache.type;
  const uint32_t ebx = ((cache.ways - 1) << 22) | (sim::kCacheLineBytes - 1);
  // The L3 set count scales with cores. On 8 cores, 2048 × 8 sets × 20 ways × 64 bytes gives 20
  // MB, that is 2.5 MB per core.
  const uint32_t sets = cache.perCoreSets ? cache.sets * cores : cache.sets;
  return {eax, ebx, sets - 1, 0};
}

CpuidRegisters SimulatedCpuid::Topology(const VirtualProcessor& processor, uint32_t subleaf) const {
  // Subleaf 0 is the thread level and 1 the core level. Higher subleaves report level type 0,
  // which ends the enumeration, yet still echo the level number and APIC id.
  const uint32_t levelNumber = subleaf & 0xFF;
  switch (subleaf) {
    case 0:
      return {sim::kThreadLevelShift, topology_.Shape().threadsPerCore,
              levelNumber | (sim::kLevelTypeThread << 8), processor.apicId};
    case 1:
      // The shift moves past every id bit inside a package, and EBX counts all the package's
      // logical processors.
      return {topology_.PackageShift(), topology_.LogicalPerPackage(),
              levelNumber | (sim::kLevelTypeCore << 8), processor.apicId};
    default:
      return {0, 0, levelNumber, processor.apicId};
  }
}

CpuidRegisters SimulatedCpuid::Brand(uint32_t leaf) const {
  // Each brand leaf returns the next four words, that is 16 characters of the string.
  const uint32_t* words = brandWords_.data() + (leaf - cpuid_leaf::kBrand0) * 4;
  return {words[0], words[1], words[2], words[3]};
}

}  // namespace calyra
