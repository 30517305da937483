// Tests of the processor package's identity, caches and threads, read on its own processors.
#include "hardware/CPU.h"

#include <gtest/gtest.h>

#include "hardware/CpuGenerations.h"
#include "hardware/ProcessorTopology.h"
#include "platform/Registers.h"
#include "support/FakeMSR.h"
#include "support/ScriptedMachine.h"

namespace calyra {
namespace {

using test::ApicIds;
using test::FakeMSR;
using test::FakeProcessors;
using test::ScriptedMachine;

// One package of 18 cores with two threads each; package 1 follows so that package 0 is not the
// only candidate for every read.
ScriptedMachine EighteenCoreServer(uint32_t signatureEax) {
  // Two packages of 18 cores with two threads each, so package 1 begins at processor 36.
  ScriptedMachine machine;
  machine.apicIds = ApicIds(2, 18, 2, 6);
  machine.signatureEax = signatureEax;
  machine.brand = "Kavex(R) Test CPU @ 2.30GHz";
  // In each entry the second number is the cache level, and the last three multiply to the size in
  // bytes the cache test expects: 64 × 8 × 64 = 32 KB, 64 × 8 × 512 = 256 KB, 16 × 2 × 16 = 512
  // bytes.
  machine.caches = {{1, 1, 64, 8, 64},
                    {2, 1, 64, 8, 64},
                    {3, 2, 64, 8, 512},
                    {3, 3, 64, 20, 36864},
                    // a cache below 1 KB stays in bytes
                    {3, 4, 16, 2, 16}};
  return machine;
}

class CpuFixture : public ::testing::Test {
 protected:
  // The default signature 0x406F1 splits into family 6, model 0xF, extended model 4 and stepping
  // 1, as the identity test checks.
  explicit CpuFixture(uint32_t signatureEax = 0x406F1)
      : processors_(EighteenCoreServer(signatureEax).Processors(true)), topology_(processors_) {
    topology_.enumerate();
    // Package 1's first processor is 36.
    msr_.Set(36, reg::kTemperatureTarget, 0x005A0A00);  // target 90, TCC offset 0, T-control 10
    // Uncore bus 0x7F sits in bits 15..8.
    msr_.Set(36, reg::kUncoreBusNumbers, 0x00007F00);
    msr_.Set(36, reg::kPowerUnit, 0x000A0E03);  // power 1/8 W, energy 2^-14 J
  }

  // Goes through the factory, so the class is picked from the signature.
  std::unique_ptr<CPU> Package1() { return CreateCpu(1, msr_, topology_); }

  FakeProcessors processors_;
  ProcessorTopology topology_;
  FakeMSR msr_;
};

TEST_F(CpuFixture, DecodesIdentityFromItsOwnPackage) {
  // The current processor starts on package 0, so identity has to be read on package 1's own
  // processors before the original choice is put back.
  processors_.current = 3;
  std::unique_ptr<CPU> cpu = Package1();
  EXPECT_EQ(processors_.current, 3u) << "the caller's affinity is restored";
  EXPECT_EQ(cpu->BrandString(), "Kavex(R) Test CPU @ 2.30GHz");
  EXPECT_EQ(cpu->VendorText(), "GenuineKavex");
  EXPECT_EQ(cpu->VendorLabel(), "Kavex");
  EXPECT_EQ(cpu->Vendor(), 2);
  EXPECT_EQ(cpu->ProcessorSignature(), 0x406F1u);
  EXPECT_EQ(cpu->FamilyId(), 6u);
  EXPECT_EQ(cpu->ModelId(), 0xFu);
  EXPECT_EQ(cpu->ExtendedModelId(), 4u);
  EXPECT_EQ(cpu->SteppingId(), 1u);
  // 36 processors of package 0 (18 cores × 2 threads) come first.
  EXPECT_EQ(cpu->FirstLogicalProcessor(), 36u);
  EXPECT_EQ(cpu->TargetTemperature(), 90u);
  EXPECT_EQ(cpu->UncoreBus(), 0x7Fu);
  // Power 2^3 = 8 and energy 2^14 = 16384 follow from the power-unit register; the DRAM divisor is
  // 2^16 = 65536, not the register's 0x0E field.
  EXPECT_EQ(cpu->PowerUnitDivisor(), 8.0);
  EXPECT_EQ(cpu->EnergyUnitDivisor(), 16384.0);
  EXPECT_EQ(cpu->DramEnergyUnitDivisor(), 65536.0);
  EXPECT_EQ(cpu->BusClockHz(), 100000000.0);
}

// With family 6 and a different vendor text, Vendor() still returns 2 and the label shows the text
// itself.
TEST(CpuVendor, AFamily6ProcessorWithItsOwnTextIsClassedAsSupportedAndShowsItsText) {
  ScriptedMachine machine = EighteenCoreServer(0x406F1);
  machine.vendor = "SomeVendorXX";
  FakeProcessors processors = machine.Processors(true);
  ProcessorTopology topology(processors);
  topology.enumerate();
  // Both packages must be enumerated before package 0 is created.
  ASSERT_EQ(topology.packageCount(), 2u);
  FakeMSR msr;
  std::unique_ptr<CPU> cpu = CreateCpu(0, msr, topology);
  EXPECT_EQ(cpu->Vendor(), 2);
  EXPECT_EQ(cpu->VendorText(), "SomeVendorXX");
  EXPECT_EQ(cpu->VendorLabel(), "SomeVendorXX");
}

TEST_F(CpuFixture, EighteenCoresWithThirtySixThreadsHaveSmtActive) {
  std::unique_ptr<CPU> cpu = Package1();
  EXPECT_EQ(cpu->PackageCoreCount(), 18u);
  EXPECT_EQ(cpu->LogicalProcessorCount(), 36u);
  // Active here because 36 threads share 18 cores and the feature bit is on.
  EXPECT_TRUE(cpu->SmtIsActive());
  // Package-local index 35 is the second thread of core 35 >> 1 = 17.
  EXPECT_EQ(cpu->packageProcessor(35), topology_.logicalProcessor(1, 17, 1));
}

TEST_F(CpuFixture, CacheSizesComeFromLeafFour) {
  // The first number of an entry tells data (1) from instruction (2) caches; the level-4 entry
  // listed last overrides the 36864-set level-3 entry.
  std::unique_ptr<CPU> cpu = Package1();
  EXPECT_EQ(cpu->L1DataCacheKB(), 32u);
  EXPECT_EQ(cpu->L1InstructionCacheKB(), 32u);
  EXPECT_EQ(cpu->L2CacheKB(), 256u);
  EXPECT_EQ(cpu->L3CacheKB(), 512u)
      << "the last level-3-or-higher entry wins; 512 bytes stay bytes";
}

TEST(CpuIdentity, SignatureDropsTheReservedAndTypeBits) {
  // Bits 31..24 and 13..12 set around a 0x406F1 signature.
  FakeProcessors processors = EighteenCoreServer(0xAB0436F1).Processors(true);
  ProcessorTopology topology(processors);
  topology.enumerate();
  FakeMSR msr;
  // Built with the constructor, so no generation class is chosen.
  CPU cpu(0, msr, topology);
  EXPECT_EQ(cpu.ProcessorSignature(), 0x406F1u);
  EXPECT_EQ(cpu.TypeId(), 3u);
}

// SMT needs both more than one thread per core and the feature bit; each machine below lacks one
// of them.
TEST(CpuIdentity, SmtIsInactiveWithOneThreadPerCoreOrWithoutTheFeatureBit) {
  ScriptedMachine single;
  single.apicIds = ApicIds(1, 4, 1, 6);
  FakeProcessors oneThread = single.Processors(false);
  ProcessorTopology oneThreadTopology(oneThread);
  oneThreadTopology.enumerate();
  FakeMSR msr;
  EXPECT_FALSE(CPU(0, msr, oneThreadTopology).SmtIsActive());

  ScriptedMachine noBit = EighteenCoreServer(0x406F1);
  noBit.smtFeatureBit = false;
  FakeProcessors noBitProcessors = noBit.Processors(true);
  ProcessorTopology noBitTopology(noBitProcessors);
  noBitTopology.enumerate();
  EXPECT_FALSE(CPU(0, msr, noBitTopology).SmtIsActive());
}

// One factory case: the signature, the name ClassOf must report, and whether uncore ratio control
// is available.
struct GenerationCase {
  uint32_t signatureEax;
  const char* expectedClass;
  bool uncoreRatioControl;
};

class CpuGeneration : public ::testing::TestWithParam<GenerationCase> {};

// A dynamic_cast also succeeds for a base class, so the first match in this order is returned;
// "CPU" when none match.
const char* ClassOf(CPU& cpu) {
  if (dynamic_cast<BrannockCPU*>(&cpu)) return "BrannockCPU";
  if (dynamic_cast<BrannockEPCPU*>(&cpu)) return "BrannockEPCPU";
  if (dynamic_cast<CorvaneEPCPU*>(&cpu)) return "CorvaneEPCPU";
  if (dynamic_cast<EvrathEPCPU*>(&cpu)) return "EvrathEPCPU";
  if (dynamic_cast<GenericKavexCPU*>(&cpu)) return "GenericKavexCPU";
  return "CPU";
}

// Package 0 is built for each signature; every generation must report package energy and a 100 MHz
// bus clock.
TEST_P(CpuGeneration, FactoryChoosesTheClassByMaskedSignature) {
  const GenerationCase& c = GetParam();
  FakeProcessors processors = EighteenCoreServer(c.signatureEax).Processors(true);
  ProcessorTopology topology(processors);
  topology.enumerate();
  FakeMSR msr;
  std::unique_ptr<CPU> cpu = CreateCpu(0, msr, topology);
  EXPECT_STREQ(ClassOf(*cpu), c.expectedClass);
  EXPECT_EQ(cpu->UncoreRatioControlAvailable(), c.uncoreRatioControl);
  EXPECT_TRUE(cpu->PackageEnergyAvailable());
  EXPECT_EQ(cpu->BusClockHz(), 100000000.0);
}

// 0x406F0 and 0x406FF differ only in the stepping nibble and give the same class, so the factory
// masks it out; only the CorvaneEPCPU and EvrathEPCPU cases expect uncore ratio control.
INSTANTIATE_TEST_SUITE_P(Signatures, CpuGeneration,
                         ::testing::Values(GenerationCase{0x406F0, "CorvaneEPCPU", true},
                                           GenerationCase{0x406FF, "CorvaneEPCPU", true},
                                           GenerationCase{0x306F2, "CorvaneEPCPU", true},
                                           GenerationCase{0x306C3, "CorvaneEPCPU", true},
                                           GenerationCase{0x50663, "CorvaneEPCPU", true},
                                           GenerationCase{0x50654, "EvrathEPCPU", true},
                                           GenerationCase{0x306E4, "BrannockEPCPU", false},
                                           GenerationCase{0x306A9, "BrannockEPCPU", false},
                                           GenerationCase{0x206D7, "BrannockEPCPU", false},
                                           GenerationCase{0x206A7, "BrannockCPU", false},
                                           GenerationCase{0x506E3, "GenericKavexCPU", false}));

// A low byte under 100 counts hundredths (0x32 gives .50, 0x63 gives .99) and 100 or more
// thousandths (0x64 gives .100, 0xFF gives .255); the high byte is whole degrees, and bit 15 makes
// the result negative, 0x8A00 giving -117.
TEST(ThermalMargin, DecodesHundredthsThousandthsAndTheSignBit) {
  struct Case {
    uint32_t raw;
    double degrees;
  };
  for (const Case& c : {Case{0x0A32, 10.5}, Case{0x0A64, 10.1}, Case{0x8A00, -117.0},
                        Case{0x0063, 0.99}, Case{0x7FFF, 127.255}, Case{0x0000, 0.0}}) {
    EXPECT_DOUBLE_EQ(DecodeThermalMargin(c.raw), c.degrees) << std::hex << c.raw;
  }
}

}  // namespace
}  // namespace calyra
