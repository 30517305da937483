// Tests of the near-TDP ramp over a register-file fake: steps, limits, mailbox errors.
#include "orchestration/NearTdp.h"

#include <gtest/gtest.h>

#include "hardware/CpuGenerations.h"
#include "hardware/PackageSampler.h"
#include "hardware/ProcessorTopology.h"
#include "platform/Registers.h"
#include "support/FakeMSR.h"
#include "support/ManualClock.h"
#include "support/RecordingLog.h"
#include "support/ScriptedMachine.h"

namespace calyra {
namespace {

using test::FakeMSR;
using test::ManualClock;
using test::RecordingLog;

// Energy-counter units per joule the sleeper adds; it has to agree with the energy unit the CPU
// reads from the power-unit value set in the constructor, or the sampled watts such as 97.91 would
// not come back.
constexpr double kEnergyUnitsPerJoule = 16384.0;

// Packages of 2 cores x 2 threads on a register-file fake whose power is a function of the
// voltage offset last written to each package's mailbox. Every sleep advances the clock and the
// energy counters by what the packages draw meanwhile.
class RampFixture {
 public:
  explicit RampFixture(uint32_t packages = 1)
      : processors(Machine(packages).Processors(true)), topology(processors) {
    topology.enumerate();
    for (uint32_t p = 0; p < packages; ++p) {
      // Each package's power registers are set on its core 0, thread 0 processor.
      const uint32_t first = topology.logicalProcessor(p, 0, 0);
      msr.Set(first, reg::kPowerUnit, 0x000A0E03);
      msr.Set(first, reg::kPackagePowerInfo, 800);  // 100 W
      msr.Set(first, reg::kPackageEnergyStatus, 0);
      offsets.push_back(0);
    }
    // Stands in for the mailbox: only writes to it are handled. The command is the upper 32 bits,
    // and only the write command moves the package's offset, so a read command leaves the modelled
    // power alone. Every command is recorded, and the reply echoes the low 32 bits with the chosen
    // busy bit and completion code, so a read command answers with the step it was sent.
    msr.onWrite = [this](const FakeMSR::Write& write) {
      if (write.index != reg::kOverclockingMailbox) return;
      const auto step = static_cast<uint32_t>(reg::kMailboxVoltageOffset.Extract(write.value));
      // The topology maps the writing processor to its package, so a write from any of its threads
      // counts.
      const uint32_t package = topology.Nodes()[write.processor].packageNumber;
      if ((write.value >> 32) == reg::kMailboxWriteVoltageOffset) offsets[package] = step;
      mailboxWrites.push_back(write.value);
      msr.Set(write.processor, reg::kOverclockingMailbox,
              (uint64_t{mailboxBusy} << 63) | (uint64_t{completionCode} << 32) |
                  (write.value & 0xFFFFFFFF));
    };
    for (uint32_t p = 0; p < packages; ++p) {
      cpus.push_back(CreateCpu(p, msr, topology));
      samplers.push_back(std::make_unique<PackageSampler>(*cpus[p], msr, topology, clock));
      machine.push_back({cpus[p].get(), samplers[p].get()});
    }
  }

  static test::ScriptedMachine Machine(uint32_t packages) {
    test::ScriptedMachine machine;
    machine.apicIds = test::ApicIds(packages, 2, 2, 6);
    return machine;
  }

  Sleeper MakeSleeper() {
    return [this](int ms) {
      slept += ms;
      clock.AdvanceMicroseconds(static_cast<uint64_t>(ms) * 1000);
      for (uint32_t p = 0; p < offsets.size(); ++p) {
        const uint32_t first = topology.logicalProcessor(p, 0, 0);
        // Each package's counter grows by its power times the sleep, in counter units: 98 W over
        // 220 ms is 21.56 J, 353239 units.
        const double joules = Power(p) * ms / 1000.0;
        const uint64_t counter = msr.Get(first, reg::kPackageEnergyStatus);
        msr.Set(first, reg::kPackageEnergyStatus,
                (counter + static_cast<uint64_t>(joules * kEnergyUnitsPerJoule)) & 0xFFFFFFFF);
      }
    };
  }

  // A linear model: with the defaults, offset 8 draws 96 W and offset 10 draws 98 W.
  double Power(uint32_t package) const { return basePower + wattsPerStep * offsets[package]; }

  test::FakeProcessors processors;
  ProcessorTopology topology;
  FakeMSR msr;
  ManualClock clock;
  std::vector<std::unique_ptr<CPU>> cpus;
  std::vector<std::unique_ptr<PackageSampler>> samplers;
  TestMachine machine;
  RecordingLog log;
  NearTdpOffsets written;
  std::vector<uint32_t> offsets;
  std::vector<uint64_t> mailboxWrites;
  // With the 100 W TDP set above, 97 W is the threshold: step 8 at 96 W is below it, step 10 at 98
  // W reaches it.
  double basePower = 88.0;
  double wattsPerStep = 1.0;
  // Returned in every mailbox reply; nonzero makes each command report an error.
  uint32_t completionCode = 0;
  // When set, every reply keeps the busy bit, so the ramp's polling never sees a command finish.
  bool mailboxBusy = false;
  int slept = 0;
};

TEST(NearTdp, RaisesTheOffsetUntilNinetySevenPercentOfTdp) {
  RampFixture f;
  NearTdpRamp(f.machine, {true}, kWindowedNearTdp, f.log, f.MakeSleeper(), f.written);
  // 88 W plus 1 W per step: the write of step 10 brings 98 W; the next sample's 220 ms hold
  // 10 ms at the old 96 W.
  EXPECT_EQ(f.log.Texts(),
            (std::vector<std::string>{"CPU #0: OC = 10 (mv)\n", "CPU #0: Power = 97.91 (W)\n"}));
  // Five steps of 2 mV, from 2 to 10, each sent as a read command and then a write command.
  ASSERT_EQ(f.mailboxWrites.size(), 10u);
  EXPECT_EQ(f.mailboxWrites[0], 0x8000001100400000u) << "step 2 in bits 21 and up, read command";
  EXPECT_EQ(f.mailboxWrites[1], 0x8000021100400000u);
  // The write command carrying the last step, 10.
  EXPECT_EQ(f.mailboxWrites[9], 0x8000021101400000u);
}

TEST(NearTdp, APackageAlreadyAboveTheThresholdGetsNoWrite) {
  struct Case {
    NearTdpStyle style;
    std::vector<std::string> report;
  };
  for (const Case& c :
       {Case{kWindowedNearTdp, {"CPU #0: OC = 0 (mv)\n", "CPU #0: Power = 99.00 (W)\n"}},
        Case{kCommandLineNearTdp,
             {"CPU #0: OC = 8 (mv)\n", "CPU #0: Power = 99.00 (W)\n", "\n"}}}) {
    RampFixture f;
    // 99 W is already above 97 W, so the ramp writes nothing and reports the offset it starts
    // from: 0 windowed, 8 on the command line, which also ends with a blank line.
    f.basePower = 99.0;
    NearTdpRamp(f.machine, {true}, c.style, f.log, f.MakeSleeper(), f.written);
    EXPECT_EQ(f.log.Texts(), c.report);
    EXPECT_TRUE(f.mailboxWrites.empty());
  }
}

TEST(NearTdp, GivesUpAtStep200AndReportsTheLastPower) {
  RampFixture f;
  f.basePower = 50.0;
  // The power never rises, so the ramp runs out at 200 mV.
  f.wattsPerStep = 0.0;
  NearTdpRamp(f.machine, {true}, kCommandLineNearTdp, f.log, f.MakeSleeper(), f.written);
  ASSERT_EQ(f.log.Texts().size(), 3u);
  EXPECT_EQ(f.log.Texts()[0], "CPU #0: OC = 200 (mv)\n");
  EXPECT_EQ(f.log.Texts()[1], "CPU #0: Power = 50.00 (W)\n");
  // One 220 ms sample per step: 10 to 200 by 2 is 96 steps.
  EXPECT_EQ(f.slept, 96 * 220);
}

TEST(NearTdp, CompletionErrorsAreReportedAndABusyMailboxIsGivenUpAfterTenReads) {
  RampFixture f;
  // 96.5 W plus 2 W at the first step is 98.5 W, so one step is enough and the rest of the output
  // is the mailbox's errors.
  f.basePower = 96.5;
  f.completionCode = 3;
  f.mailboxBusy = true;
  // Only the reads made after this point are counted.
  f.msr.reads.clear();
  NearTdpRamp(f.machine, {true}, kWindowedNearTdp, f.log, f.MakeSleeper(), f.written);
  const std::vector<std::string> lines = f.log.Texts();
  ASSERT_EQ(lines.size(), 20u + 2u);
  EXPECT_EQ(lines[0], "CPU #0: completion error 3\n");
  // After the twenty error lines the ramp still reports the step it reached, then its power.
  EXPECT_EQ(lines[20], "CPU #0: OC = 2 (mv)\n");
  size_t mailboxReads = 0;
  for (const auto& read : f.msr.reads) mailboxReads += read.second == reg::kOverclockingMailbox;
  // Twenty mailbox reads: ten polls each for the step's two commands before each is given up.
  EXPECT_EQ(mailboxReads, 20u);
}

TEST(NearTdp, OnlySelectedPackagesRampAgainstPackageZerosTdp) {
  RampFixture f(2);
  // Package 1's power info is ten times package 0's, yet its ramp still stops at 97.91 W, so the
  // threshold comes from package 0.
  f.msr.Set(f.topology.logicalProcessor(1, 0, 0), reg::kPackagePowerInfo, 8000);
  NearTdpRamp(f.machine, {false, true}, kWindowedNearTdp, f.log, f.MakeSleeper(), f.written);
  EXPECT_EQ(f.log.Texts(),
            (std::vector<std::string>{"CPU #1: OC = 10 (mv)\n", "CPU #1: Power = 97.91 (W)\n"}));
  // Package 0 is deselected and never written.
  EXPECT_EQ(f.offsets[0], 0u);
}

// The fake answers the read command with the data written, so the offset found before the ramp
// is its first step here.
TEST(NearTdp, ResetGivesBackTheOffsetFoundBeforeTheRampOnlyWhereTheRampWrote) {
  RampFixture f(2);
  NearTdpRamp(f.machine, {false, true}, kWindowedNearTdp, f.log, f.MakeSleeper(), f.written);
  f.mailboxWrites.clear();
  f.log.lines.clear();
  NearTdpReset(f.machine, f.written, f.MakeSleeper(), f.log);
  // The reset sends a read command and then a write command, both carrying 2, and only to the
  // package the ramp wrote.
  EXPECT_EQ(f.mailboxWrites, (std::vector<uint64_t>{0x8000001100400000u, 0x8000021100400000u}))
      << "package 1 only";
  EXPECT_EQ(f.log.Texts(), (std::vector<std::string>{"CPU #1: OC = 10 (mv) reset to 2 (mv)\n"}));
  // Package 0 was never ramped and stays at 0.
  EXPECT_EQ(f.offsets, (std::vector<uint32_t>{0, 2}));

  NearTdpReset(f.machine, f.written, f.MakeSleeper(), f.log);
  // The first reset used up what was written, so nothing more is sent.
  EXPECT_EQ(f.mailboxWrites.size(), 2u) << "a second reset has nothing left to give back";
}

TEST(NearTdp, AStopIsReportedWithTheLastStepWrittenAndAnUnreadableOffsetResetsToOneStep) {
  RampFixture f;
  f.basePower = 50.0;
  f.completionCode = 3;
  int steps = 0;
  // The first hook is the stop check, which turns true once the second hook, called per step, has
  // run three times.
  const NearTdpHooks hooks{[&] { return steps >= 3; }, [&](uint32_t, int) { ++steps; }};
  NearTdpRamp(f.machine, {true}, kWindowedNearTdp, f.log, f.MakeSleeper(), f.written, hooks);
  // The report names 4 mV, the last step written.
  EXPECT_EQ(f.log.Texts().back(), "CPU #0: ramp stopped at OC = 4 (mv)\n");
  f.log.lines.clear();
  NearTdpReset(f.machine, f.written, f.MakeSleeper(), f.log);
  // With completion code 3 the offset before the ramp could not be read, so the reset goes to one
  // step, 1 mV.
  EXPECT_EQ(f.log.Texts(), (std::vector<std::string>{"CPU #0: OC = 4 (mv) reset to 1 (mv)\n"}));
  EXPECT_EQ(f.offsets[0], 1u);
}

// A kernel that refuses register writes used to let the ramp run all its steps in silence.
TEST(NearTdp, ARefusedMailboxWriteEndsTheRampAndWhatItWroteIsTakenBack) {
  {
    RampFixture f;
    // Every write to the mailbox register is refused from the start.
    f.msr.refusedWrites = {reg::kOverclockingMailbox};
    NearTdpRamp(f.machine, {true}, kWindowedNearTdp, f.log, f.MakeSleeper(), f.written);
    EXPECT_EQ(f.log.Texts(),
              (std::vector<std::string>{"CPU #0: the write of register 0x150 was "
                                        "refused; the ramp stops at OC = 0 (mv)\n"}));
    EXPECT_TRUE(f.written.Empty()) << "nothing was written, so nothing is owed";
  }
  // Refused from step 14 on: steps 10 and 12 were written, and the reset says it could not undo
  // them (the fake's mailbox answers the read command with the step it was sent).
  RampFixture f(2);
  f.basePower = 50.0;
  // Refusal begins when the step hook reports 14 on the command-line ramp, which starts from 8.
  const NearTdpHooks hooks{{}, [&f](uint32_t, int step) {
                             if (step == 14) f.msr.refusedWrites = {reg::kOverclockingMailbox};
                           }};
  NearTdpRamp(f.machine, {true, true}, kCommandLineNearTdp, f.log, f.MakeSleeper(), f.written,
              hooks);
  // The reset is refused too; it names 10, the step the echoed read command carried, as the offset
  // it tried to restore.
  EXPECT_EQ(f.log.Texts(),
            (std::vector<std::string>{
                "CPU #0: the write of register 0x150 was refused; the ramp stops at OC = 12 (mv)\n",
                "CPU #0: the write of register 0x150 was refused; OC = 12 (mv) could not be reset "
                "to 10 (mv)\n"}))
      << "package 1 is not started";
  // Nothing is owed after the reset attempt, although it failed.
  EXPECT_TRUE(f.written.Empty());
}

}  // namespace
}  // namespace calyra
