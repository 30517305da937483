// Tests of the simulated server's registers: limits, turbo ratios, scopes and refused writes.
#include <gtest/gtest.h>

#include <cmath>

#include "platform/Registers.h"
#include "platform/simulated/SimulatedMachine.h"

namespace calyra::test {
namespace {

constexpr uint32_t kPackage1 = 16;  // first processor of package 1 in the default shape
// Microseconds in one second, the unit that the manual clock's AdvanceMicroseconds takes.
constexpr uint64_t kSecond = 1000000;

// Turns the power-unit field into the divisor for raw power fields. A field of 3 gives 1 << 3 = 8,
// so a raw limit of 1160 reads as 145 W.
double PowerDivisor(SimulatedMachine& machine) {
  return double(1u << reg::kPowerUnits.Extract(machine.Read(0, reg::kPowerUnit)));
}

TEST(SimulatedRegisters, PowerAndFrequencyLimitsDecodeAsA145WattPart) {
  SimulatedMachine machine;
  const uint64_t units = machine.Read(0, reg::kPowerUnit);
  EXPECT_EQ(reg::kPowerUnits.Extract(units), 3u);    // 1/8 W
  EXPECT_EQ(reg::kEnergyUnits.Extract(units), 14u);  // 2^-14 J
  const double divisor = PowerDivisor(machine);
  // The TDP and both limits use the same unit, so each is divided by the same divisor.
  EXPECT_EQ(reg::kThermalDesignPower.Extract(machine.Read(0, reg::kPackagePowerInfo)) / divisor,
            145.0);
  const uint64_t limits = machine.Read(0, reg::kPackagePowerLimit);
  EXPECT_EQ(reg::kPowerLimit1.Extract(limits) / divisor, 145.0);
  EXPECT_EQ(reg::kPowerLimit2.Extract(limits) / divisor, 174.0);

  const uint64_t info = machine.Read(0, reg::kPlatformInfo);
  // The non-turbo ratio 22 is the rate the time-stamp counter runs at further down, and 12 is the
  // ratio that idle threads report in the performance status.
  EXPECT_EQ(reg::kMaxNonTurboRatio.Extract(info), 22u);
  EXPECT_EQ(reg::kMaxEfficiencyRatio.Extract(info), 12u);
  EXPECT_EQ(reg::kSamplePart.Extract(info), 0u);
  EXPECT_EQ(reg::kProchotTemperature.Extract(machine.Read(0, reg::kTemperatureTarget)), 90u);

  const uint64_t uncore = machine.Read(0, reg::kUncoreRatioLimit);
  EXPECT_EQ(reg::kUncoreMaxRatio.Extract(uncore), 0x1Cu);
  EXPECT_EQ(reg::kUncoreMinRatio.Extract(uncore), 0x0Cu);
  // The current uncore ratio moves with load, so the test checks only that it lies between the
  // minimum and maximum.
  const uint64_t uncoreNow =
      reg::kUncoreCurrentRatio.Extract(machine.Read(0, reg::kUncorePerfStatus));
  EXPECT_GE(uncoreNow, 0x0Cu);
  EXPECT_LE(uncoreNow, 0x1Cu);
}

TEST(SimulatedRegisters, TurboRatiosFallWithActiveCoresFromAboveTheBaseRatio) {
  SimulatedMachine machine;
  const uint32_t tables[] = {reg::kTurboRatioLimit, reg::kTurboRatioLimit1, reg::kTurboRatioLimit2};
  // Starts at 0xFF, above any 8-bit ratio, so the first comparison always holds.
  uint64_t previous = 0xFF;
  for (uint32_t n = 1; n <= 24; ++n) {
    // The ratios for n active cores sit in three 64-bit registers of eight bytes each. For
    // example, n = 9 gives register 1, byte 0, and n = 24 gives register 2, byte 7.
    const uint64_t ratio = (machine.Read(0, tables[(n - 1) / 8]) >> (8 * ((n - 1) % 8))) & 0xFF;
    EXPECT_LE(ratio, previous) << n;
    EXPECT_GT(ratio, 22u) << n;
    previous = ratio;
  }
  // After the loop, previous holds the 24-core ratio, so this check requires a real drop from one
  // active core to all of them, not just a flat table.
  EXPECT_GT(machine.Read(0, reg::kTurboRatioLimit) & 0xFF, previous);
}

TEST(SimulatedRegisters, SamplePartBitFollowsTheConfiguration) {
  SimulatedServerConfig config;
  config.samplePart = true;
  SimulatedMachine machine(config);
  // The bit is read through package 1, so the setting reaches past package 0's registers.
  EXPECT_EQ(reg::kSamplePart.Extract(machine.Read(kPackage1, reg::kPlatformInfo)), 1u);
}

TEST(SimulatedRegisters, EachPackageHasItsOwnUncoreBus) {
  SimulatedMachine machine;
  // Each package reports a different bus number. With four packages of two single-thread cores,
  // processor 6 is in package 3 and reads 0x3F.
  EXPECT_EQ(reg::kBusNumber.Extract(machine.Read(0, reg::kUncoreBusNumbers)), 0xFFu);
  EXPECT_EQ(reg::kBusNumber.Extract(machine.Read(kPackage1, reg::kUncoreBusNumbers)), 0x7Fu);
  SimulatedMachine four(ShapedConfig(4, 2, 1));
  EXPECT_EQ(reg::kBusNumber.Extract(four.Read(6, reg::kUncoreBusNumbers)), 0x3Fu);
}

TEST(SimulatedRegisters, IdleReadingsSitBelowTheTemperatureTarget) {
  SimulatedMachine machine;
  const uint64_t core = machine.Read(0, reg::kThermalStatus);
  // The digital readout counts degrees below the 90-degree target, so 90 minus the readout is the
  // temperature. Core 0 is at 38 °C (readout 52) and the package is at 40 °C (readout 50).
  EXPECT_EQ(90 - reg::kDigitalReadout.Extract(core), 38u);
  EXPECT_EQ(core & (reg::kThermalStatusBit | reg::kProchotBit | reg::kCriticalTemperatureBit), 0u);
  EXPECT_EQ(90 - reg::kDigitalReadout.Extract(machine.Read(0, reg::kPackageThermalStatus)), 40u);
  const uint64_t margin = reg::kThermalMarginField.Extract(machine.Read(0, reg::kThermalMargin));
  // The margin matches the package readout: 40 °C is 50 degrees below the target, encoded as 50 <<
  // 8 = 12800.
  EXPECT_EQ(margin, 50u << 8);  // 50.00 degrees: whole degrees above, hundredths below
  const uint64_t perf = machine.Read(0, reg::kPerfStatus);
  // Idle threads run at ratio 12, the maximum efficiency ratio from the platform info.
  EXPECT_EQ(reg::kCurrentRatio.Extract(perf), 12u);
  EXPECT_NEAR(reg::kCoreVoltage.Extract(perf) / reg::kCoreVoltageScale, 0.75, 0.001);
}

TEST(SimulatedRegisters, WritableRegistersKeepWhatIsWrittenInTheirScope) {
  SimulatedMachine machine;
  // Core scope: both threads of core 1 see the turbo switch, core 0 does not.
  const uint64_t turboOff =
      machine.Read(2, reg::kMiscEnable) | (uint64_t{1} << reg::kTurboDisableBit);
  // Processors 2 and 3 are the two threads of core 1, because siblings are adjacent in the table.
  // Reading the register first and then setting only the turbo-disable bit keeps the other enable
  // bits.
  ASSERT_TRUE(machine.Write(2, reg::kMiscEnable, turboOff));
  EXPECT_EQ(machine.Read(3, reg::kMiscEnable), turboOff);
  EXPECT_EQ((machine.Read(0, reg::kMiscEnable) >> reg::kTurboDisableBit) & 1, 0u);
  // Package scope.
  ASSERT_TRUE(machine.Write(5, reg::kUncoreRatioLimit, 0x0C15));
  EXPECT_EQ(machine.Read(0, reg::kUncoreRatioLimit), 0x0C15u);
  EXPECT_EQ(machine.Read(kPackage1, reg::kUncoreRatioLimit), 0x0C1Cu);
  // Thread scope.
  ASSERT_TRUE(machine.Write(1, reg::kGlobalPerfControl, reg::kGlobalControlFixedCounters));
  ASSERT_TRUE(machine.Write(1, reg::kFixedCounterControl, reg::kFixedControlAllRingsAnyThread));
  EXPECT_EQ(machine.Read(1, reg::kGlobalPerfControl), reg::kGlobalControlFixedCounters);
  EXPECT_EQ(machine.Read(1, reg::kFixedCounterControl), reg::kFixedControlAllRingsAnyThread);
  EXPECT_EQ(machine.Read(0, reg::kGlobalPerfControl), 0u);
  EXPECT_EQ(machine.Read(2, reg::kFixedCounterControl), 0u);
}

TEST(SimulatedRegisters, WritesToReadOnlyOrUnknownRegistersAreRefused) {
  SimulatedMachine machine;
  // Each address must refuse the write and keep its earlier value, checked by reading before and
  // after. The list mixes read-only registers with 0x1234, an address the simulation does not
  // serve.
  for (uint32_t address :
       {reg::kPackagePowerInfo, reg::kPackagePowerLimit, reg::kPlatformInfo, reg::kTimeStampCounter,
        reg::kPackageEnergyStatus, reg::kThermalStatus, reg::kUncorePerfStatus, 0x1234u}) {
    const uint64_t before = machine.Read(0, address);
    EXPECT_FALSE(machine.Write(0, address, 0x5A5A)) << std::hex << address;
    EXPECT_EQ(machine.Read(0, address), before) << std::hex << address;
  }
  // The default shape has processors 0 to 31, so index 32 is out of range and refused even for a
  // writable register.
  EXPECT_FALSE(machine.Write(32, reg::kMiscEnable, 0));
}

TEST(SimulatedRegisters, FailedReadsLeaveZero) {
  SimulatedMachine machine;
  // A non-zero starting value, so the check shows that a failed read writes zero rather than
  // leaving the buffer as it was.
  uint64_t value = 0xDEADBEEF;
  EXPECT_FALSE(machine.msr->ReadMSR(0, 0x1234, &value));
  EXPECT_EQ(value, 0u);
  value = 0xDEADBEEF;
  // Processor 32 is one past the last, while processor 31, the last valid one, still reads a
  // non-zero power-unit value.
  EXPECT_FALSE(machine.msr->ReadMSR(32, reg::kPowerUnit, &value));
  EXPECT_EQ(value, 0u);
  value = 0xDEADBEEF;
  EXPECT_TRUE(machine.msr->ReadMSR(31, reg::kPowerUnit, &value));
  EXPECT_NE(value, 0u);
}

// The command goes in the upper 32 bits and its data in the lower 32 bits.
uint64_t MailboxRequest(uint32_t command, uint32_t data) {
  return (uint64_t{command} << 32) | data;
}

TEST(SimulatedRegisters, MailboxStoresTheVoltageOffsetPerPackage) {
  SimulatedMachine machine;
  const uint32_t offset = 0x7E0;  // -32 in the 11-bit offset field
  // The offset is written through processor 3 and read back through processor 0, so it is stored
  // per package. A completion of zero with the busy bit clear means the request finished.
  ASSERT_TRUE(
      machine.Write(3, reg::kOverclockingMailbox,
                    MailboxRequest(reg::kMailboxWriteVoltageOffset,
                                   uint32_t(reg::kMailboxVoltageOffset.Insert(0, offset)))));
  uint64_t answer = machine.Read(0, reg::kOverclockingMailbox);
  EXPECT_EQ(reg::kMailboxCompletion.Extract(answer), 0u);
  EXPECT_EQ((answer >> reg::kMailboxBusyBit) & 1, 0u);

  // A read command makes the next register read return the stored offset in the same field the
  // write used.
  ASSERT_TRUE(machine.Write(0, reg::kOverclockingMailbox,
                            MailboxRequest(reg::kMailboxReadVoltageOffset, 0)));
  answer = machine.Read(0, reg::kOverclockingMailbox);
  EXPECT_EQ(reg::kMailboxCompletion.Extract(answer), 0u);
  EXPECT_EQ((answer >> reg::kMailboxBusyBit) & 1, 0u);
  EXPECT_EQ(reg::kMailboxVoltageOffset.Extract(answer), offset);

  // Package 1 never received a write, so its offset reads zero.
  ASSERT_TRUE(machine.Write(kPackage1, reg::kOverclockingMailbox,
                            MailboxRequest(reg::kMailboxReadVoltageOffset, 0)));
  EXPECT_EQ(reg::kMailboxVoltageOffset.Extract(machine.Read(kPackage1, reg::kOverclockingMailbox)),
            0u);

  // For a command outside the two voltage-offset commands, the register write still succeeds, but
  // the completion field reports a non-zero code.
  ASSERT_TRUE(machine.Write(0, reg::kOverclockingMailbox, MailboxRequest(0x80000099, 0)));
  EXPECT_NE(reg::kMailboxCompletion.Extract(machine.Read(0, reg::kOverclockingMailbox)), 0u);
}

TEST(SimulatedRegisters, TimeStampCounterRunsAtTheBaseFrequencyOnEveryThread) {
  SimulatedMachine machine;
  const uint64_t start = machine.Read(0, reg::kTimeStampCounter);
  EXPECT_GT(start, 0u);                                       // the machine has been up for a while
  // The counter follows only the manual clock, so it stays still until the clock is advanced.
  EXPECT_EQ(machine.Read(0, reg::kTimeStampCounter), start);  // no time, no cycles
  machine.clock.AdvanceMicroseconds(kSecond);
  // One second at the non-turbo ratio of 22 gives 2.2e9 cycles, which is 22 times a 100 MHz bus
  // clock.
  EXPECT_EQ(machine.Read(0, reg::kTimeStampCounter) - start, 2200000000u);
  EXPECT_EQ(machine.Read(31, reg::kTimeStampCounter), machine.Read(0, reg::kTimeStampCounter));
}

TEST(SimulatedRegisters, EnergyCountersAdvanceAtIdlePowerAndWrapAt32Bits) {
  SimulatedMachine machine;
  // The energy unit is 2^-14 J, so one count is about 61 µJ.
  const double energyUnit =
      std::ldexp(1.0, -int(reg::kEnergyUnits.Extract(machine.Read(0, reg::kPowerUnit))));
  const uint32_t package = uint32_t(machine.Read(kPackage1, reg::kPackageEnergyStatus));
  const uint32_t dram = uint32_t(machine.Read(kPackage1, reg::kDramEnergyStatus));
  const uint32_t core = uint32_t(machine.Read(kPackage1, reg::kCoreEnergyStatus));
  machine.clock.AdvanceMicroseconds(10 * kSecond);
  // Subtracting in 64 bits and then truncating to 32 bits gives the right difference even if the
  // counter wrapped between the two reads. Dividing by 10 turns the 10-second total into watts.
  const double packageWatts =
      uint32_t(machine.Read(kPackage1, reg::kPackageEnergyStatus) - package) * energyUnit / 10;
  const double coreWatts =
      uint32_t(machine.Read(kPackage1, reg::kCoreEnergyStatus) - core) * energyUnit / 10;
  // DRAM energy uses its own fixed divisor rather than the energy unit from the power-unit
  // register.
  const double dramWatts = uint32_t(machine.Read(kPackage1, reg::kDramEnergyStatus) - dram) /
                           reg::kDramEnergyDivisor / 10;
  EXPECT_NEAR(packageWatts, 28.0, 0.01);
  EXPECT_NEAR(coreWatts, 9.0, 0.01);
  EXPECT_NEAR(dramWatts, 8 * 0.75, 0.01);
  EXPECT_LT(coreWatts, packageWatts);

  // Three idle hours move the package counter by more than 2^32 units; it keeps 32 bits.
  const uint32_t before = uint32_t(machine.Read(0, reg::kPackageEnergyStatus));
  machine.clock.AdvanceMicroseconds(3 * 3600 * kSecond);
  const uint64_t after = machine.Read(0, reg::kPackageEnergyStatus);
  EXPECT_LE(after, 0xFFFFFFFFu);
  // 28 W for 10800 s is 302400 J, which is 302400 × 16384, or about 4.95e9 counts, more than 2^32.
  const double joules = 28.0 * 3 * 3600;
  EXPECT_GT(joules / energyUnit, 4294967296.0);
  // Adds the counts to the starting value and keeps the low 32 bits. The tolerance of two counts
  // allows for rounding.
  const uint64_t expected = (uint64_t(std::llround(joules / energyUnit)) + before) & 0xFFFFFFFF;
  EXPECT_NEAR(double(after), double(expected), 2.0);
}

TEST(SimulatedRegisters, FixedCountersCountOnlyOnceProgrammed) {
  SimulatedMachine machine;
  const uint32_t thread = 4;
  // Counter 0 + 2 is the reference-cycle counter used below. Until it is programmed it stays
  // still, while MPERF keeps advancing.
  const uint64_t refBefore = machine.Read(thread, reg::kFixedCounter0 + 2);
  const uint64_t mperfBefore = machine.Read(thread, reg::kMperf);
  machine.clock.AdvanceMicroseconds(kSecond);
  EXPECT_EQ(machine.Read(thread, reg::kFixedCounter0 + 2), refBefore);
  EXPECT_GT(machine.Read(thread, reg::kMperf), mperfBefore);  // these always run

  // Both the global enable and the fixed-counter control are written before counting is expected.
  // The return values are not checked here.
  machine.Write(thread, reg::kGlobalPerfControl, reg::kGlobalControlFixedCounters);
  machine.Write(thread, reg::kFixedCounterControl, reg::kFixedControlAllRingsAnyThread);
  uint64_t before[3];
  for (uint32_t n = 0; n < 3; ++n) before[n] = machine.Read(thread, reg::kFixedCounter0 + n);
  const uint64_t tscBefore = machine.Read(thread, reg::kTimeStampCounter);
  machine.clock.AdvanceMicroseconds(kSecond);
  const double tsc = double(machine.Read(thread, reg::kTimeStampCounter) - tscBefore);
  const double instructions = double(machine.Read(thread, reg::kFixedCounter0) - before[0]);
  const double cycles = double(machine.Read(thread, reg::kFixedCounter0 + 1) - before[1]);
  const double reference = double(machine.Read(thread, reg::kFixedCounter0 + 2) - before[2]);
  // Idle: about 1 % busy, at the minimum ratio while busy.
  EXPECT_NEAR(reference / tsc * 100, 1.0, 0.01);
  // Core cycles per reference cycle, times the TSC rate over this one second, give the frequency
  // while busy: 1.2e9 Hz, which is ratio 12 at 100 MHz.
  EXPECT_NEAR(tsc * cycles / reference, 1.2e9, 1e6);
  EXPECT_GT(instructions, 0.0);
  // Other threads were not programmed.
  EXPECT_EQ(machine.Read(thread + 1, reg::kFixedCounter0 + 2), 0u);

  // Switching the global enable off stops them again.
  machine.Write(thread, reg::kGlobalPerfControl, 0);
  // Clearing the global enable freezes the counters even though the fixed-counter control is still
  // set.
  const uint64_t stopped = machine.Read(thread, reg::kFixedCounter0 + 1);
  machine.clock.AdvanceMicroseconds(kSecond);
  EXPECT_EQ(machine.Read(thread, reg::kFixedCounter0 + 1), stopped);
}

}  // namespace
}  // namespace calyra::test
