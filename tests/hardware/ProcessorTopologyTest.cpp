// Tests of topology numbering from APIC ids: packages, cores, threads and SMT.
#include "hardware/ProcessorTopology.h"

#include <gtest/gtest.h>

#include "platform/simulated/SimulatedPlatform.h"
#include "support/ScriptedMachine.h"

namespace calyra {
namespace {

using test::ApicIds;
using test::FakeProcessors;
using test::ScriptedMachine;

// Builds the machine most tests share: the assertions below expect its APIC ids to give 2 packages
// of 4 cores with 2 threads each, 16 processors in all, with the package field starting at bit 6.
ScriptedMachine TwoPackagesWithSmt() {
  ScriptedMachine machine;
  machine.apicIds = ApicIds(2, 4, 2, 6);
  machine.logicalPerPackage = 8;
  machine.coresPerPackage = 4;
  return machine;
}

// Worked example: processor 13 lies in package 1, which holds processors 8 to 15, so its
// package-local index is 13 - 8 = 5, its core 5 / 2 = 2 and its thread 5 & 1 = 1.
TEST(ProcessorTopology, TwoPackagesWithSmtNumberCoresAndThreadsInTableOrder) {
  FakeProcessors processors = TwoPackagesWithSmt().Processors(true);
  ProcessorTopology topology(processors);
  topology.enumerate();

  ASSERT_EQ(topology.packageCount(), 2u);
  for (int32_t p = 0; p < 2; ++p) {
    EXPECT_EQ(topology.coreCount(p), 4u);
    // A core index of -1 sums over all cores of the package, so 4 cores of 2 threads give 8.
    EXPECT_EQ(topology.threadCount(p, -1), 2 * topology.coreCount(p));
  }
  // Siblings are adjacent: core c of package p holds processors 8p + 2c and 8p + 2c + 1.
  EXPECT_EQ(topology.logicalProcessor(1, 2, 0), 12u);
  EXPECT_EQ(topology.logicalProcessor(1, 2, 1), 13u);
  // packageProcessor takes a package-local index, so index k of package 1 maps to table processor
  // 8 + k.
  for (uint32_t k = 0; k < 8; ++k) EXPECT_EQ(topology.packageProcessor(1, k), 8 + k);
  const TopologyNode& node = topology.Nodes()[13];
  EXPECT_EQ(node.packageNumber, 1u);
  EXPECT_EQ(node.coreNumber, 2u);
  EXPECT_EQ(node.threadNumber, 1u);
  EXPECT_EQ(node.packageLocalIndex, 5u);
}

// The thread field is bit 0 (mask 0x1, shift 1), the core field is bits 1 to 5 (0x3E) and the
// package field runs from bit 6 up. Together the three masks cover all 32 bits without
// overlapping.
TEST(ProcessorTopology, ExtendedLeafWithThreadShiftOneAndCoreShiftSix) {
  FakeProcessors processors = TwoPackagesWithSmt().Processors(true);
  ProcessorTopology topology(processors);
  topology.enumerate();
  EXPECT_TRUE(topology.x2apicTopology);
  EXPECT_EQ(topology.smtMask, 0x1u);
  EXPECT_EQ(topology.coreMask, 0x3Eu);
  EXPECT_EQ(topology.packageMask, 0xFFFFFFFFu << 6);
  EXPECT_EQ(topology.packageShift, 6u);
  EXPECT_EQ(topology.smtShift, 1u);
}

// Without SMT each APIC id is its own core, so core 3 of package 1 is processor 4 + 3 = 7. Asking
// for thread 1 of it gives kNoProcessor rather than the next processor.
TEST(ProcessorTopology, SmtOffGivesOneThreadPerCore) {
  ScriptedMachine machine;
  machine.apicIds = ApicIds(2, 4, 1, 6);
  FakeProcessors processors = machine.Processors(false);
  ProcessorTopology topology(processors);
  topology.enumerate();
  ASSERT_EQ(topology.packageCount(), 2u);
  EXPECT_EQ(topology.coreCount(1), 4u);
  for (int32_t c = 0; c < 4; ++c) EXPECT_EQ(topology.threadCount(1, c), 1u);
  EXPECT_EQ(topology.logicalProcessor(1, 3, 0), 7u);
  EXPECT_EQ(topology.logicalProcessor(1, 3, 1), kNoProcessor);
}

TEST(ProcessorTopology, PackagesAreNumberedByFirstAppearanceNotByApicId) {
  ScriptedMachine machine;
  // The package with APIC package id 1 comes first in the table.
  machine.apicIds = {0x40, 0x41, 0x42, 0x43, 0x00, 0x01};
  FakeProcessors processors = machine.Processors(true);
  ProcessorTopology topology(processors);
  topology.enumerate();
  ASSERT_EQ(topology.packageCount(), 2u);
  // With the package field at bit 6, 0x40 >> 6 = 1, yet this package is numbered 0 because its ids
  // come first. Its ids 0x40 to 0x43 form two cores, while 0x00 and 0x01 form the single core of
  // package number 1.
  EXPECT_EQ(topology.Nodes()[0].packageId, 1u);
  EXPECT_EQ(topology.Nodes()[0].packageNumber, 0u);
  EXPECT_EQ(topology.Nodes()[4].packageNumber, 1u);
  EXPECT_EQ(topology.coreCount(0), 2u);
  EXPECT_EQ(topology.coreCount(1), 1u);
}

// Index -1 means all packages or all cores. An index past the end gives a count of 0 or
// kNoProcessor rather than failing.
TEST(ProcessorTopology, NegativeIndexesSumAndOutOfRangeIndexesGiveNothing) {
  ScriptedMachine machine;
  // Package 0: cores with 2, 2 and 1 threads; package 1: one core with 2 threads.
  machine.apicIds = {0x00, 0x01, 0x02, 0x03, 0x04, 0x40, 0x41};
  FakeProcessors processors = machine.Processors(true);
  ProcessorTopology topology(processors);
  topology.enumerate();

  // Package 0 has cores 0, 1 and 2 and package 1 has core 0, so 3 + 1 = 4.
  EXPECT_EQ(topology.coreCount(-1), 4u);
  EXPECT_EQ(topology.threadCount(-1, 0), 4u);  // core 0 of both packages
  EXPECT_EQ(topology.threadCount(-1, 2), 1u);  // only package 0 has a core 2
  // Adding every core's threads gives 2 + 2 + 1 + 2 = 7.
  EXPECT_EQ(topology.threadCount(-1, -1), 7u);
  EXPECT_EQ(topology.threadCount(0, -1), 5u);
  EXPECT_EQ(topology.coreCount(2), 0u);
  EXPECT_EQ(topology.threadCount(2, 0), 0u);
  EXPECT_EQ(topology.threadCount(0, 3), 0u);
  EXPECT_EQ(topology.logicalProcessor(2, 0, 0), kNoProcessor);
  EXPECT_EQ(topology.logicalProcessor(0, 2, 1), kNoProcessor);
  // Package 1 holds only local indexes 0 and 1 (processors 5 and 6), so index 2 is past its end.
  EXPECT_EQ(topology.packageProcessor(1, 2), kNoProcessor);
  // Index 4 of package 0 is processor 4, the lone thread of core 2.
  EXPECT_EQ(topology.packageProcessor(0, 4), 4u);
}

// One row per vendor and leaf setup, holding the five mask fields expected after enumeration.
struct MaskCase {
  const char* name;
  ScriptedMachine machine;
  uint32_t smtMask, smtShift, coreMask, packageMask, packageShift;
};

class TopologyMasks : public ::testing::TestWithParam<MaskCase> {};

// Only the masks and shifts are checked, on a two-processor machine.
TEST_P(TopologyMasks, DetectsFieldsFromTheVendorsLeaves) {
  const MaskCase& c = GetParam();
  FakeProcessors processors = c.machine.Processors(true);
  ProcessorTopology topology(processors);
  topology.enumerate();
  EXPECT_EQ(topology.smtMask, c.smtMask);
  EXPECT_EQ(topology.smtShift, c.smtShift);
  EXPECT_EQ(topology.coreMask, c.coreMask);
  EXPECT_EQ(topology.packageMask, c.packageMask);
  EXPECT_EQ(topology.packageShift, c.packageShift);
}

// Starts every case from a default machine with APIC ids 0 and 1 and applies the case's change on
// top, so each case lists only what differs.
ScriptedMachine With(void (*change)(ScriptedMachine&)) {
  ScriptedMachine machine;
  machine.apicIds = {0, 1};
  change(machine);
  return machine;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, TopologyMasks,
    ::testing::Values(
        // 16 logical and 8 cores per package: 2 threads per core.
        MaskCase{"legacy", With([](ScriptedMachine& m) {
                   // The highest basic leaf 0xA stops below leaf 0xB, so the extended leaf is not
                   // read. Two threads need 1 bit (0x1), 8 cores need 3 bits (0xE), and the
                   // package field starts at bit 4.
                   m.highestBasicLeaf = 0xA;
                   m.logicalPerPackage = 16;
                   m.coresPerPackage = 8;
                 }),
                 0x1, 1, 0xE, ~0xFu, 4},
        MaskCase{"thread_level_only", With([](ScriptedMachine& m) { m.coreLevelShift = 0; }), 0x1,
                 1, 0, ~0x1u, 1},
        // An empty extended leaf is not usable, so the legacy leaves decide.
        MaskCase{"empty_extended_leaf", With([](ScriptedMachine& m) {
                   // With both level shifts 0, the expected values are the starting ones: SMT and
                   // core masks 0, package mask all ones and package shift 0.
                   m.threadLevelShift = 0;
                   m.coreLevelShift = 0;
                 }),
                 0, 0, 0, 0xFFFFFFFF, 0},
        MaskCase{"smt_feature_bit_clear", With([](ScriptedMachine& m) { m.smtFeatureBit = false; }),
                 0, 0, 0, 0xFFFFFFFF, 0},
        // Any other text on a family-6 processor reads the same leaves as the supported vendor's;
        // on another family the masks stay as they start.
        MaskCase{"unnamed_vendor_family_6",
                 With([](ScriptedMachine& m) { m.vendor = "SomeVendorXX"; }), 0x1, 1, 0x3E,
                 0xFFFFFFFFu << 6, 6},
        MaskCase{"unnamed_vendor_other_family", With([](ScriptedMachine& m) {
                   m.vendor = "SomeVendorXX";
                   m.signatureEax = 0xF10;
                 }),
                 0, 0, 0, 0xFFFFFFFF, 0},
        MaskCase{"other_vendor_without_core_leaf", With([](ScriptedMachine& m) {
                   // The highest extended leaf 0x80000004 stops below 0x80000008, so all 8 logical
                   // processors count as cores. That gives 3 core bits (0x7), no SMT field and a
                   // package field from bit 3.
                   m.vendor = "AuthenticAMD";
                   m.highestExtendedLeaf = 0x80000004;
                   m.logicalPerPackage = 8;
                 }),
                 0, 0, 0x7, ~0x7u, 3},
        // Core-id size 3 bits, 16 logical: two threads per core.
        MaskCase{"other_vendor_core_id_size", With([](ScriptedMachine& m) {
                   // Bits 15..12 of ECX hold 3, so core ids take 3 bits and leave one bit below
                   // them for threads. SMT is bit 0, cores are bits 1 to 3 (0xE), and the package
                   // field starts at bit 4.
                   m.vendor = "AMDisbetter!";
                   m.logicalPerPackage = 16;
                   m.extendedCoreIdEcx = 3u << 12;
                 }),
                 0x1, 1, 0xE, ~0xFu, 4},
        // No core-id size: 8 cores from ECX bits 7..0, 8 logical: one thread per core.
        MaskCase{"other_vendor_core_count", With([](ScriptedMachine& m) {
                   // 8 cores for 8 logical processors leave no thread bits, so cores take bits 0
                   // to 2 and packages start at bit 3.
                   m.vendor = "AuthenticAMD";
                   m.logicalPerPackage = 8;
                   m.extendedCoreIdEcx = 8;
                 }),
                 0, 0, 0x7, ~0x7u, 3}),
    [](const ::testing::TestParamInfo<MaskCase>& info) { return info.param.name; });

// Three cores per package leave APIC ids unused (core ids 0, 1, 2 of a 2-bit field), as on a
// server whose every processor reports its maker's own vendor text.
TEST(ProcessorTopology, SparseApicIdsOfAnUnnamedFamily6VendorGivePackagesCoresAndThreads) {
  // With the package field at bit 3, package 0 uses APIC ids 0 to 5 and never 6 or 7. So processor
  // 6, the first of package 1, has APIC id 1 << 3 = 8.
  ScriptedMachine machine;
  machine.vendor = "SomeVendorXX";
  machine.apicIds = ApicIds(2, 3, 2, 3);
  machine.coreLevelShift = 3;
  FakeProcessors processors = machine.Processors(true);
  ProcessorTopology topology(processors);
  topology.enumerate();
  ASSERT_EQ(topology.packageCount(), 2u);
  for (int32_t p = 0; p < 2; ++p) {
    EXPECT_EQ(topology.coreCount(p), 3u);
    for (int32_t c = 0; c < 3; ++c) EXPECT_EQ(topology.threadCount(p, c), 2u);
  }
  EXPECT_EQ(topology.Nodes()[6].apicId, 8u);
  EXPECT_EQ(topology.Nodes()[6].packageNumber, 1u);
}

// With a CPU offline its core has one thread, and every later package-local index moves up: the
// cores of the indexes used to be taken as index / 2, and the threads as index & 1 even without
// SMT.
TEST(ProcessorTopology, PlacesFollowTheApicIdsWithACpuOfflineAndWithoutSmt) {
  // Trace: local index 5 holds APIC id 6, which is core 6 >> 1 = 3, thread 6 & 1 = 0; index / 2
  // would have put it in core 2.
  ScriptedMachine withGap;
  withGap.apicIds = {0, 1, 2, 3, 4, 6, 7};  // core 2's second thread (APIC id 5) is offline
  FakeProcessors processors = withGap.Processors(true);
  ProcessorTopology topology(processors);
  topology.enumerate();
  const std::vector<std::pair<uint32_t, uint32_t>> expected = {{0, 0}, {0, 1}, {1, 0}, {1, 1},
                                                               {2, 0}, {3, 0}, {3, 1}};
  for (uint32_t i = 0; i < expected.size(); ++i) {
    EXPECT_EQ(topology.PlaceOf(0, i).core, expected[i].first) << i;
    EXPECT_EQ(topology.PlaceOf(0, i).thread, expected[i].second) << i;
  }

  // Without SMT each APIC id is its own core, so local index i must be core i, thread 0.
  ScriptedMachine noSmt;
  noSmt.apicIds = ApicIds(1, 4, 1, 6);
  FakeProcessors single = noSmt.Processors(false);
  ProcessorTopology cores(single);
  cores.enumerate();
  for (uint32_t i = 0; i < 4; ++i) {
    EXPECT_EQ(cores.PlaceOf(0, i).core, i);
    EXPECT_EQ(cores.PlaceOf(0, i).thread, 0u) << i;
  }
}

// Without the feature bit, the masks keep their starting values (package mask all ones, shift 0),
// as the smt_feature_bit_clear case shows. So each of the 16 APIC ids becomes a package id of its
// own.
TEST(ProcessorTopology, WithoutTheSmtFeatureBitEveryProcessorIsItsOwnPackage) {
  ScriptedMachine machine = TwoPackagesWithSmt();
  machine.smtFeatureBit = false;
  FakeProcessors processors = machine.Processors(true);
  ProcessorTopology topology(processors);
  topology.enumerate();
  EXPECT_EQ(topology.packageCount(), 16u);
}

TEST(ProcessorTopology, ProcessorsThatCannotBePinnedAreLeftOut) {
  FakeProcessors processors = TwoPackagesWithSmt().Processors(true);
  // Processor 3 is package 0, core 1, thread 1. Leaving it out drops the node count to 15 and core
  // 1 to one thread.
  processors.unpinnable = {3};
  ProcessorTopology topology(processors);
  topology.enumerate();
  EXPECT_EQ(topology.Nodes().size(), 15u);
  EXPECT_EQ(topology.threadCount(0, 1), 1u);
  EXPECT_EQ(topology.logicalProcessor(0, 1, 1), kNoProcessor);
}

// Failed enumeration leaves no nodes, so every count is 0 and every lookup gives kNoProcessor.
TEST(ProcessorTopology, FailedEnumerationIsAnEmptyTopology) {
  FakeProcessors processors = TwoPackagesWithSmt().Processors(true);
  processors.failEnumeration = true;
  ProcessorTopology topology(processors);
  topology.enumerate();
  EXPECT_EQ(topology.packageCount(), 0u);
  EXPECT_EQ(topology.coreCount(-1), 0u);
  EXPECT_EQ(topology.logicalProcessor(0, 0, 0), kNoProcessor);
}

TEST(ProcessorTopology, RestoresTheCallersAffinityAfterCollecting) {
  FakeProcessors processors = TwoPackagesWithSmt().Processors(true);
  // Starts the caller on processor 5; enumeration must leave it there.
  processors.current = 5;
  ProcessorTopology topology(processors);
  topology.enumerate();
  EXPECT_EQ(processors.current, 5u);
}

// The assertions expect 4 packages, 4 × 24 = 96 cores and 96 × 2 = 192 threads.
TEST(ProcessorTopology, FourPackageSimulatedServerSpansThreeProcessorGroups) {
  SimulatedServerConfig config;
  config.shape = {4, 24, 2};
  SimulatedPlatform platform(config);
  ProcessorTopology topology(platform.Processors());
  topology.enumerate();

  ASSERT_EQ(topology.packageCount(), 4u);
  EXPECT_EQ(topology.coreCount(-1), 96u);
  EXPECT_EQ(topology.threadCount(-1, -1), 192u);
  const LogicalProcessorTable& table = platform.Processors().Table();
  ASSERT_EQ(table.size(), 192u);
  // The last processor, 191, in group 2 and processor 96 at group 1, bit 32 fit groups of 64
  // processors: 96 = 64 + 32.
  EXPECT_EQ(table.back().group, 2u);
  // Package 2 starts at processor 96: group 1, bit 32.
  const LogicalProcessor first = table[topology.logicalProcessor(2, 0, 0)];
  EXPECT_EQ(first.group, 1u);
  EXPECT_EQ(first.bit, 32u);
  for (uint32_t p = 0; p < 4; ++p) {
    for (uint32_t c = 0; c < 24; ++c) {
      // Thread 1 of every core directly follows thread 0 in the table, across all three groups.
      EXPECT_EQ(topology.logicalProcessor(p, c, 1), topology.logicalProcessor(p, c, 0) + 1);
    }
  }
}

}  // namespace
}  // namespace calyra
