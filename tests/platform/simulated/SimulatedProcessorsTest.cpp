// Tests of the simulated processor table and per-thread placement.
#include <gtest/gtest.h>

#include <thread>

#include "platform/Cpuid.h"
#include "platform/simulated/SimulatedMachine.h"

namespace calyra::test {
namespace {

uint32_t ApicIdOf(const CpuidRegisters& leaf1) { return leaf1.ebx >> 24; }

TEST(SimulatedProcessors, DefaultTableListsSiblingsAdjacentInGroupZero) {
  SimulatedMachine machine;
  ProcessorControl& processors = machine.platform.Processors();
  ASSERT_EQ(processors.EnumerateLogicalProcessors(), 32u);
  EXPECT_TRUE(processors.SmtEnabled());
  for (uint32_t i = 0; i < 32; ++i) {
    EXPECT_EQ(processors.Table()[i].group, 0u);
    EXPECT_EQ(processors.Table()[i].bit, i);
  }
  // Package 1's first thread follows package 0's last; both threads of a core are one core.
  EXPECT_EQ(processors.NumaNodeOfProcessor(15), 0u);
  EXPECT_EQ(processors.NumaNodeOfProcessor(16), 1u);
  EXPECT_EQ(ApicIdOf(machine.CpuidOn(16, cpuid_leaf::kFeatures)), 1u << 4);
  EXPECT_EQ(ApicIdOf(machine.CpuidOn(17, cpuid_leaf::kFeatures)), (1u << 4) | 1);
}

TEST(SimulatedProcessors, LargestShapeSpansThreeGroupsWithoutSplittingACore) {
  SimulatedMachine machine(ShapedConfig(4, 24, 2));
  ProcessorControl& processors = machine.platform.Processors();
  ASSERT_EQ(processors.EnumerateLogicalProcessors(), 192u);
  const LogicalProcessorTable& table = processors.Table();
  for (uint32_t i = 0; i < 192; i += 2) {
    EXPECT_EQ(table[i].group, table[i + 1].group) << i;
    EXPECT_EQ(table[i].bit % 2, 0u) << i;
    EXPECT_EQ(table[i + 1].bit, table[i].bit + 1) << i;
  }
  EXPECT_EQ(table[63].group, 0u);
  EXPECT_EQ(table[64].group, 1u);
  EXPECT_EQ(table[64].bit, 0u);
  EXPECT_EQ(table[191].group, 2u);
  EXPECT_EQ(table[191].bit, 63u);
  EXPECT_EQ(processors.NumaNodeOfProcessor(191), 3u);

  // Pinning by group and bit reaches the processor of that entry: package 3, core 23, thread 1.
  ASSERT_TRUE(processors.PinCurrentThread(191));
  EXPECT_EQ(ApicIdOf(processors.Cpuid(cpuid_leaf::kFeatures, 0)), (3u << 6) | (23u << 1) | 1);
  EXPECT_FALSE(processors.PinCurrentThread(192));
}

TEST(SimulatedProcessors, SmtOffGivesOneEntryPerCoreAndKeepsTheThreadBit) {
  SimulatedMachine machine(ShapedConfig(2, 6, 1));
  ProcessorControl& processors = machine.platform.Processors();
  ASSERT_EQ(processors.EnumerateLogicalProcessors(), 12u);
  EXPECT_FALSE(processors.SmtEnabled());
  EXPECT_EQ(processors.Table()[11].bit, 11u);
  // Core 5 of package 1: APIC ids stay even with SMT off; cores 0..5 need 3 bits above the thread.
  EXPECT_EQ(ApicIdOf(machine.CpuidOn(11, cpuid_leaf::kFeatures)), (1u << 4) | (5u << 1));
}

TEST(SimulatedProcessors, UnpinnedThreadRunsOnProcessorZero) {
  SimulatedMachine machine;
  std::thread([&] {
    EXPECT_EQ(machine.platform.Processors().Cpuid(cpuid_leaf::kExtendedTopology, 0).edx, 0u);
  }).join();
}

// On package 0 of the default shape a processor's APIC id equals its table index.
TEST(SimulatedProcessors, PinningBelongsToTheThreadAndTheServer) {
  SimulatedMachine first;
  SimulatedMachine second;
  ASSERT_TRUE(first.platform.Processors().PinCurrentThread(5));
  EXPECT_EQ(first.platform.Processors().Cpuid(cpuid_leaf::kExtendedTopology, 0).edx, 5u);
  EXPECT_EQ(second.platform.Processors().Cpuid(cpuid_leaf::kExtendedTopology, 0).edx, 0u);
  std::thread([&] {
    EXPECT_EQ(first.platform.Processors().Cpuid(cpuid_leaf::kExtendedTopology, 0).edx, 0u);
    ASSERT_TRUE(first.platform.Processors().PinCurrentThread(3));
  }).join();
  EXPECT_EQ(first.platform.Processors().Cpuid(cpuid_leaf::kExtendedTopology, 0).edx, 5u);
}

TEST(SimulatedProcessors, RestoreReturnsToTheSavedPlacement) {
  SimulatedMachine machine(ShapedConfig(4, 24, 2));
  ProcessorControl& processors = machine.platform.Processors();
  const SavedAffinity unplaced = processors.SaveProcessAffinity();
  ASSERT_EQ(unplaced.words.size(), 3u);
  EXPECT_EQ(unplaced.words[2], ~uint64_t{0});

  ASSERT_TRUE(processors.PinCurrentThread(130));
  const SavedAffinity pinned = processors.SaveProcessAffinity();
  processors.PinCurrentThread(7);
  processors.RestoreProcessAffinity(pinned);
  EXPECT_EQ(processors.Cpuid(cpuid_leaf::kExtendedTopology, 0).edx,
            machine.CpuidOn(130, cpuid_leaf::kExtendedTopology).edx);

  processors.RestoreProcessAffinity(unplaced);
  EXPECT_EQ(processors.Cpuid(cpuid_leaf::kExtendedTopology, 0).edx, 0u);
  EXPECT_EQ(processors.SaveProcessAffinity().words, unplaced.words);

  // A mask naming no processor is refused and leaves the placement alone.
  processors.PinCurrentThread(9);
  processors.RestoreProcessAffinity(SavedAffinity{{0, 0, 0}});
  EXPECT_EQ(processors.Cpuid(cpuid_leaf::kExtendedTopology, 0).edx,
            (4u << 1) | 1);  // core 4, thread 1
}

}  // namespace
}  // namespace calyra::test
