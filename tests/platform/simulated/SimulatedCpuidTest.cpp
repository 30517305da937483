// Tests of the simulated processors' CPUID leaves.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "platform/Cpuid.h"
#include "platform/simulated/SimulatedMachine.h"

namespace calyra::test {
namespace {

// Joins four bytes per word in the host's memory order, which is how CPUID returns text in its
// registers.
std::string Text(std::initializer_list<uint32_t> words) {
  std::string text;
  for (uint32_t word : words) text.append(reinterpret_cast<const char*>(&word), 4);
  return text;
}

TEST(SimulatedCpuid, IdentifiesAKavexDunmereProcessor) {
  SimulatedMachine machine;
  const CpuidRegisters vendor = machine.CpuidOn(0, cpuid_leaf::kVendor);
  // The vendor text runs through ebx, edx and ecx, in that order.
  EXPECT_EQ(Text({vendor.ebx, vendor.edx, vendor.ecx}), "GenuineKavex");
  // eax of leaf 0 is the highest basic leaf, and it must reach at least the extended topology
  // leaf.
  EXPECT_GE(vendor.eax, cpuid_leaf::kExtendedTopology);

  const CpuidRegisters features = machine.CpuidOn(0, cpuid_leaf::kFeatures);
  EXPECT_EQ(features.eax, 0x406F1u);
  // Bits 16 to 23 of ebx give the logical processors per package, which is 16 in the default
  // server.
  EXPECT_EQ((features.ebx >> 16) & 0xFF, 16u);  // logical processors per package
  EXPECT_TRUE(features.edx & (1u << 3));
  EXPECT_TRUE(features.edx & (1u << 28));

  EXPECT_GE(machine.CpuidOn(0, cpuid_leaf::kHighestExtended).eax, cpuid_leaf::kAddressSizes);
  std::string brand;
  // The three brand leaves give 48 bytes of text. c_str() cuts the string at its first zero byte,
  // which drops the trailing padding.
  for (uint32_t leaf = cpuid_leaf::kBrand0; leaf <= cpuid_leaf::kBrand2; ++leaf) {
    const CpuidRegisters r = machine.CpuidOn(0, leaf);
    brand += Text({r.eax, r.ebx, r.ecx, r.edx});
  }
  EXPECT_EQ(std::string(brand.c_str()), "Kavex(R) Xeron(R) CPU E5-2698 v4 @ 2.20GHz");
}

TEST(SimulatedCpuid, ConfiguredSignatureIsReported) {
  SimulatedServerConfig config;
  config.signature = 0x306F3;
  SimulatedMachine machine(config);
  // A processor other than 0 reports the configured signature too.
  EXPECT_EQ(machine.CpuidOn(3, cpuid_leaf::kFeatures).eax, 0x306F3u);
}

TEST(SimulatedCpuid, CountersAndInvariantTimeStampAreAdvertised) {
  SimulatedMachine machine;
  const CpuidRegisters perfmon = machine.CpuidOn(0, cpuid_leaf::kPerformanceMonitoring);
  EXPECT_EQ(perfmon.eax & 0xFF, 3u);
  EXPECT_EQ(perfmon.edx & 0xF, 3u);
  EXPECT_TRUE(machine.CpuidOn(0, cpuid_leaf::kAdvancedPowerManagement).edx & (1u << 8));
}

// Sizes as the identification code computes them: line x ways x sets, with the partitions.
uint32_t CacheBytes(const CpuidRegisters& r) {
  // Each field is stored as one less than its value. For example, a 64-byte line, one partition, 8
  // ways and 64 sets give 64 × 1 × 8 × 64 = 32768 bytes.
  return ((r.ebx & 0xFFF) + 1) * (((r.ebx >> 12) & 0x3FF) + 1) * ((r.ebx >> 22) + 1) * (r.ecx + 1);
}

TEST(SimulatedCpuid, CacheLeafDescribesFourLevelsThenEnds) {
  // With 18 cores per package, bits 26 and up of eax read 17, and the third-level cache is 2560 KB
  // per core, 46080 KB in all.
  SimulatedMachine machine(ShapedConfig(2, 18, 2));
  struct Expected {
    uint32_t type, level, bytes;
  };
  const Expected expected[] = {
      {1, 1, 32 * 1024}, {2, 1, 32 * 1024}, {3, 2, 256 * 1024}, {3, 3, 18 * 2560 * 1024}};
  for (uint32_t subleaf = 0; subleaf < 4; ++subleaf) {
    SCOPED_TRACE(subleaf);
    const CpuidRegisters r = machine.CpuidOn(0, cpuid_leaf::kCacheParameters, subleaf);
    EXPECT_EQ(r.eax & 0x1F, expected[subleaf].type);
    EXPECT_EQ((r.eax >> 5) & 0x7, expected[subleaf].level);
    EXPECT_EQ(r.eax >> 26, 17u);  // cores per package - 1
    EXPECT_EQ(CacheBytes(r), expected[subleaf].bytes);
  }
  // Subleaf 4 lies past the four described levels.
  EXPECT_EQ(machine.CpuidOn(0, cpuid_leaf::kCacheParameters, 4).eax & 0xF0, 0u);
}

struct TopologyCase {
  SimulatedShape shape;
  uint32_t processor;
  uint32_t threadShift, coreShift, threadsAtThreadLevel, logicalAtCoreLevel, apicId;
};

TEST(SimulatedCpuid, ExtendedTopologyLeafGivesShiftsAndApicIdOfThePinnedProcessor) {
  // Worked example: 2 packages of 8 cores with 2 threads each give 16 logical processors per
  // package and a core shift of 4. Processor 19 is package 1, core 1, thread 1, so its APIC id is
  // (1 << 4) | (1 << 1) | 1 = 19. With 48 or 36 logical processors per package the core shift is
  // 6. With one thread per core the thread shift stays 1.
  const TopologyCase cases[] = {
      {{2, 8, 2}, 19, 1, 4, 2, 16, (1u << 4) | (1u << 1) | 1},
      {{4, 24, 2}, 191, 1, 6, 2, 48, (3u << 6) | (23u << 1) | 1},
      {{4, 24, 2}, 96, 1, 6, 2, 48, 2u << 6},
      {{2, 24, 1}, 25, 1, 6, 1, 24, (1u << 6) | (1u << 1)},
      {{2, 18, 2}, 36, 1, 6, 2, 36, 1u << 6},
      {{1, 1, 1}, 0, 1, 1, 1, 1, 0},
  };
  for (const TopologyCase& c : cases) {
    SCOPED_TRACE(std::to_string(c.shape.packages) + "x" + std::to_string(c.shape.coresPerPackage) +
                 "x" + std::to_string(c.shape.threadsPerCore) + " processor " +
                 std::to_string(c.processor));
    SimulatedMachine machine(
        ShapedConfig(c.shape.packages, c.shape.coresPerPackage, c.shape.threadsPerCore));
    // Subleaf 0 describes the thread level and subleaf 1 the core level. Subleaf 2 ends the list
    // by reporting zero processors.
    const CpuidRegisters thread = machine.CpuidOn(c.processor, cpuid_leaf::kExtendedTopology, 0);
    const CpuidRegisters core = machine.CpuidOn(c.processor, cpuid_leaf::kExtendedTopology, 1);
    const CpuidRegisters end = machine.CpuidOn(c.processor, cpuid_leaf::kExtendedTopology, 2);
    EXPECT_EQ(thread.eax & 0x1F, c.threadShift);
    EXPECT_EQ(thread.ebx & 0xFFFF, c.threadsAtThreadLevel);
    // The level type in ecx bits 8 to 15 reads 1 at subleaf 0 and 2 at subleaf 1.
    EXPECT_EQ((thread.ecx >> 8) & 0xFF, 1u);
    EXPECT_EQ(core.eax & 0x1F, c.coreShift);
    EXPECT_EQ(core.ebx & 0xFFFF, c.logicalAtCoreLevel);
    EXPECT_EQ((core.ecx >> 8) & 0xFF, 2u);
    EXPECT_EQ(end.ebx & 0xFFFF, 0u);
    EXPECT_EQ(thread.edx, c.apicId);
    EXPECT_EQ(core.edx, c.apicId);
    // Leaf 1 carries the same id in ebx bits 24 to 31. The largest id here, (3 << 6) | (23 << 1) |
    // 1 = 239, still fits in 8 bits.
    EXPECT_EQ(machine.CpuidOn(c.processor, cpuid_leaf::kFeatures).ebx >> 24, c.apicId);
    // Legacy topology: logical per package over cores per package gives threads per core.
    const uint32_t logical = (machine.CpuidOn(c.processor, cpuid_leaf::kFeatures).ebx >> 16) & 0xFF;
    const uint32_t cores =
        (machine.CpuidOn(c.processor, cpuid_leaf::kCacheParameters).eax >> 26) + 1;
    // For 4x24x2, 48 logical processors over 24 cores gives 2. For 2x24x1, 24 over 24 gives 1.
    EXPECT_EQ(logical / cores, c.shape.threadsPerCore);
  }
}

}  // namespace
}  // namespace calyra::test
