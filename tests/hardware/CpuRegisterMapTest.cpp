// Tests of how the processor package decodes its registers: units, counters, limits.
#include <gtest/gtest.h>

#include "hardware/CPU.h"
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

// Package under test is the second one, so a read sent to package 0's processors would miss every
// value set below.
constexpr uint32_t kPackage = 1;
constexpr uint32_t kFirst = 8;  // package 1 of a 2 x 4 x 2 machine starts at processor 8

// Two packages of four cores with two threads each, which puts package 1 on processors 8 to 15.
ScriptedMachine SmallServer() {
  ScriptedMachine machine;
  machine.apicIds = ApicIds(2, 4, 2, 6);
  return machine;
}

class RegisterMap : public ::testing::Test {
 protected:
  // The topology is enumerated before the CPU is created over it, and the temperature target and
  // power unit are set first so they are in place when CreateCpu runs.
  RegisterMap() : processors_(SmallServer().Processors(true)), topology_(processors_) {
    topology_.enumerate();
    // The byte at bits 23..16, 0x5A = 90, is the target that the temperature tests subtract
    // readouts from.
    msr_.Set(kFirst, reg::kTemperatureTarget, 0x005A0000);  // 90 °C
    // The low four bits, 3, give a power unit of 1/8 W, which is why the power tests divide by 8.
    msr_.Set(kFirst, reg::kPowerUnit, 0x000A0E03);
    cpu_ = CreateCpu(kPackage, msr_, topology_);
    // Reads made while constructing are dropped so that tests which inspect reads see only their
    // own.
    msr_.reads.clear();
  }

  FakeProcessors processors_;
  ProcessorTopology topology_;
  FakeMSR msr_;
  std::unique_ptr<CPU> cpu_;
};

TEST_F(RegisterMap, PowerValuesAreScaledByThePowerUnit) {
  msr_.Set(kFirst, reg::kPackagePowerInfo, 0xFFFF8488);  // 0x488 / 8 = 145 W, bit 15 ignored
  // Limit 1 comes from the low word and limit 2 from bits 46..32: 0x8570 with bit 15 dropped is
  // 0x570 = 1392, so limit 2 is 174 W.
  msr_.Set(kFirst, reg::kPackagePowerLimit, 0x00FF857000FF8488);
  EXPECT_DOUBLE_EQ(cpu_->thermalDesignPower(), 145.0);
  EXPECT_DOUBLE_EQ(cpu_->powerLimit1(), 145.0);
  EXPECT_DOUBLE_EQ(cpu_->powerLimit2(), 0x570 / 8.0);
}

TEST_F(RegisterMap, EnergyCountersUseTheLow32Bits) {
  // Only the low 32 bits count: the 0xABCD high word is dropped and 0xFFFFFF00 reads as
  // 4294967040; raw values are unscaled, so 0x1234 gives 4660.
  msr_.Set(kFirst, reg::kPackageEnergyStatus, 0xABCD0000FFFFFF00);
  msr_.Set(kFirst, reg::kDramEnergyStatus, 0x1234);
  EXPECT_DOUBLE_EQ(cpu_->packageEnergyRaw(), 4294967040.0);
  EXPECT_DOUBLE_EQ(cpu_->dramEnergyRaw(), 4660.0);
  // The core energy register is never given a value on the fake, so its read fails.
  EXPECT_DOUBLE_EQ(cpu_->coreEnergyRaw(), 0.0) << "a failed read yields zero";
}

TEST_F(RegisterMap, PerformanceStatusGivesRatioAndVoltage) {
  // The ratio is bits 15..8, 0x1E = 30; the voltage is bits 47..32 over 8192, so 0x1C00 / 8192 =
  // 0.875 V.
  msr_.Set(kFirst, reg::kPerfStatus, 0x00001C0000001E00);
  EXPECT_DOUBLE_EQ(cpu_->currentRatio(), 0x1E);
  EXPECT_DOUBLE_EQ(cpu_->coreVoltage(), 0x1C00 / 8192.0);
}

// The readout sits in bits 23..16, so the 0x88 in the top byte plays no part; 0x14 = 20 gives 90 -
// 20 = 70.
TEST_F(RegisterMap, TemperaturesAreTargetMinusReadout) {
  msr_.Set(kFirst, reg::kPackageThermalStatus, 0x88320000);  // readout 0x32 = 50
  EXPECT_EQ(cpu_->packageTemperature(), 40);
  msr_.Set(kFirst, reg::kPackageThermalStatus, 0x00140000);
  EXPECT_EQ(cpu_->packageTemperature(), 70) << "every call takes a fresh readout";
  EXPECT_DOUBLE_EQ(cpu_->LastPackageReadout(), 20.0);

  // Core registers are read on that core's first thread; coreReadout takes 0x2A from bits 23..16,
  // while coreThermalStatus returns the whole 32-bit word.
  const uint32_t core2 = topology_.logicalProcessor(kPackage, 2, 0);
  msr_.Set(core2, reg::kThermalStatus, 0xFF2A0015);
  EXPECT_EQ(cpu_->coreReadout(2), 0x2Au);
  EXPECT_EQ(cpu_->coreThermalStatus(2), 0xFF2A0015u);
}

// A core count n picks byte (n - 1) mod 8 of its group's register: count 10 in group 1 is byte 1,
// 0x17, and count 24 in group 2 is byte 7, 0x11.
TEST_F(RegisterMap, TurboRatiosAddressOneBytePerActiveCoreCount) {
  msr_.Set(kFirst, reg::kTurboRatioLimit, 0x1819191A1A1B1C24);
  msr_.Set(kFirst, reg::kTurboRatioLimit1, 0x1516161717171718);
  msr_.Set(kFirst, reg::kTurboRatioLimit2, 0x1111121213131414);
  EXPECT_EQ(cpu_->turboRatio(0, 1), 0x24u);
  EXPECT_EQ(cpu_->turboRatio(1, 10), 0x17u) << "byte 1 of the 9-16 register";
  EXPECT_EQ(cpu_->turboRatio(2, 24), 0x11u);
  EXPECT_EQ(cpu_->turboRatio(0, 17), 0x24u) << "each group addresses bytes 0 to 7 the same way";
  // Byte 0 of the first register times a 100 MHz bus clock: 0x24 = 36 gives 3.6 GHz.
  EXPECT_DOUBLE_EQ(cpu_->maxTurboFrequency(), 3.6e9);

  // A group above 2, a count of 0 or a count above 24 yields 0 without touching any register.
  msr_.reads.clear();
  EXPECT_EQ(cpu_->turboRatio(3, 1), 0u);
  EXPECT_EQ(cpu_->turboRatio(0, 0), 0u);
  EXPECT_EQ(cpu_->turboRatio(0, 25), 0u);
  EXPECT_TRUE(msr_.reads.empty());
}

TEST_F(RegisterMap, PlatformInformationAndTemperatureTargetFields) {
  msr_.Set(kFirst, reg::kPlatformInfo, 0x00000C0008001600);  // base 0x16, sample bit 27, min 0x0C
  // Prochot temperature is bits 23..16 (0x5A), the TCC offset bits 27..24 (3) and T-control bits
  // 15..8 (0x0A); this write happens after construction and is still seen.
  msr_.Set(kFirst, reg::kTemperatureTarget, 0x035A0A00);
  msr_.Set(kFirst, reg::kPlatformId, uint64_t{5} << 50);
  // The microcode revision is the high 32 bits of its register.
  msr_.Set(kFirst, reg::kMicrocodeSignature, 0x0B00001E00000000);
  // Only the low 16 bits, 0x0A32, feed the margin decode.
  msr_.Set(kFirst, reg::kThermalMargin, 0xFFFF0A32);
  // The bus number is bits 15..8, here 0xFF.
  msr_.Set(kFirst, reg::kUncoreBusNumbers, 0x0000FF00);
  EXPECT_DOUBLE_EQ(cpu_->baseFrequency(), 2.2e9);
  EXPECT_DOUBLE_EQ(cpu_->minFrequency(), 1.2e9);
  EXPECT_TRUE(cpu_->isSamplePart());
  EXPECT_EQ(cpu_->prochotTemperature(), 0x5Au);
  EXPECT_EQ(cpu_->tccOffset(), 3u);
  EXPECT_EQ(cpu_->tControl(), 0x0Au);
  EXPECT_EQ(cpu_->platformId(), 5u);
  EXPECT_EQ(cpu_->microcodeRevision(), 0x0B00001Eu);
  EXPECT_DOUBLE_EQ(cpu_->thermalMarginRaw(), 10.5);
  EXPECT_EQ(cpu_->uncoreBusNumber(), 0xFFu);
}

TEST_F(RegisterMap, PerThreadCountersAreReadOnTheThreadsProcessor) {
  // Per-thread counters are read on the processor of package-local index 5, not on the package's
  // first processor.
  const uint32_t thread5 = topology_.packageProcessor(kPackage, 5);
  msr_.Set(thread5, reg::kTimeStampCounter, 111);
  msr_.Set(thread5, reg::kAperf, 222);
  msr_.Set(thread5, reg::kMperf, 333);
  msr_.Set(thread5, reg::kFixedCounter0, 444);
  // Fixed counter 0 is instructions retired and counter 1 unhalted core cycles; fixedCounter takes
  // indices 0 to 2.
  msr_.Set(thread5, reg::kFixedCounter0 + 1, 555);
  msr_.Set(thread5, reg::kFixedCounter0 + 2, 666);
  EXPECT_EQ(cpu_->timeStampCounter(5), 111u);
  EXPECT_EQ(cpu_->aperf(5), 222u);
  EXPECT_EQ(cpu_->mperf(5), 333u);
  EXPECT_EQ(cpu_->instructionsRetired(5), 444u);
  EXPECT_EQ(cpu_->unhaltedCoreCycles(5), 555u);
  EXPECT_EQ(cpu_->fixedCounter(5, 2), 666u);

  msr_.reads.clear();
  EXPECT_EQ(cpu_->fixedCounter(5, 3), 0u);
  EXPECT_TRUE(msr_.reads.empty()) << "fixed counter 3 does not exist";
}

TEST_F(RegisterMap, TurboSwitchFlipsOnlyBit38OfTheCoresRegister) {
  const uint32_t core3 = topology_.logicalProcessor(kPackage, 3, 0);
  // Bit 38 (0x4000000000) set means turbo is off; setTurbo(true) clears it and setTurbo(false)
  // sets it again, keeping all other bits.
  msr_.Set(core3, reg::kMiscEnable, 0x0000004000850089);
  EXPECT_FALSE(cpu_->isTurboEnabled(3));
  EXPECT_TRUE(cpu_->setTurbo(3, true));
  EXPECT_EQ(msr_.Get(core3, reg::kMiscEnable), 0x0000000000850089u);
  EXPECT_TRUE(cpu_->isTurboEnabled(3));
  cpu_->setTurbo(3, false);
  EXPECT_EQ(msr_.Get(core3, reg::kMiscEnable), 0x0000004000850089u);
  // Exactly two writes, the first on core 3's first thread rather than on the package's first
  // processor.
  ASSERT_EQ(msr_.writes.size(), 2u);
  EXPECT_EQ(msr_.writes[0].processor, core3);
}

TEST_F(RegisterMap, UncoreMaxRatioKeepsSevenBitsAndTheMinimumField) {
  // The maximum is the low 7 bits of 0x9E, 0x1E; the minimum is bits 14..8 of 0x8C9E, 0x0C with
  // bit 15 dropped; the current ratio is the low 7 bits of 0xFFA5, 0x25.
  msr_.Set(kFirst, reg::kUncoreRatioLimit, 0x12345678FFFF8C9E);
  msr_.Set(kFirst, reg::kUncorePerfStatus, 0xFFA5);
  EXPECT_EQ(cpu_->uncoreMaxRatio(), 0x1Eu);
  EXPECT_EQ(cpu_->uncoreMinRatio(), 0x0Cu);
  EXPECT_EQ(cpu_->uncoreRatio(), 0x25u);
  // 0x95 is cut to seven bits, 0x15.
  EXPECT_TRUE(cpu_->setUncoreMaxRatio(0x95));
  // Low word: (0x8C9E & 0x7F00) | 0x15; bits 31..15 and 7 clear; high word kept.
  EXPECT_EQ(msr_.Get(kFirst, reg::kUncoreRatioLimit), 0x1234567800000C15u);
}

TEST_F(RegisterMap, MailboxReadsAndWritesTheirWords) {
  // Bit 63 is the busy flag, the high word's low byte 0x11 the completion code and the low word
  // the data.
  msr_.Set(kFirst, reg::kOverclockingMailbox, 0x80000A11DEADBEEF);
  const MailboxReading reading = cpu_->readMailbox();
  EXPECT_TRUE(reading.busy);
  EXPECT_EQ(reading.completionCode, 0x11u);
  EXPECT_EQ(reading.data, 0xDEADBEEFu);
  EXPECT_EQ(reading.highWord, 0x80000A11u);

  // The value written holds the data in its low word with bit 63 set, and goes to the package's
  // first processor.
  EXPECT_TRUE(cpu_->writeMailbox(0xFC000000, reg::kMailboxWriteVoltageOffset));
  ASSERT_FALSE(msr_.writes.empty());
  EXPECT_EQ(msr_.writes.back().processor, kFirst);
  EXPECT_EQ(msr_.writes.back().value, 0x80000211FC000000u);
}

TEST_F(RegisterMap, PackageRegistersAreReadOnThePackagesFirstProcessor) {
  // Each call reads a package register, and every recorded read must name processor 8.
  cpu_->thermalDesignPower();
  cpu_->packageTemperature();
  cpu_->uncoreRatio();
  for (const auto& read : msr_.reads) EXPECT_EQ(read.first, kFirst);
}

}  // namespace
}  // namespace calyra
