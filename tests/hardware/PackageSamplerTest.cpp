// Tests of the package sampler: counter programming, rates, temperatures and voltage.
#include "hardware/PackageSampler.h"

#include <gtest/gtest.h>

#include <cmath>

#include "hardware/CpuGenerations.h"
#include "hardware/ProcessorTopology.h"
#include "platform/Registers.h"
#include "support/FakeMSR.h"
#include "support/ManualClock.h"
#include "support/ScriptedMachine.h"

namespace calyra {
namespace {

using test::ApicIds;
using test::FakeMSR;
using test::FakeProcessors;
using test::ManualClock;
using test::ScriptedMachine;

// One package of the given cores and threads per core.
ScriptedMachine Server(uint32_t cores, uint32_t threads) {
  ScriptedMachine machine;
  machine.apicIds = ApicIds(1, cores, threads, 6);
  return machine;
}

// One package on a register-file fake, with a sampler and a caller's records.
class SamplerFixture {
 public:
  explicit SamplerFixture(const ScriptedMachine& machine)
      : processors(machine.Processors(machine.apicIds.size() > 1)), topology(processors) {
    topology.enumerate();
    // 0x0E in bits 12..8 makes each energy count 2^-14 J, so power is divided by 16384.
    msr.Set(0, reg::kPowerUnit, 0x000A0E03);  // energy unit 2^-14 J
    // Target 90, from which core and package temperatures are derived.
    msr.Set(0, reg::kTemperatureTarget, 0x005A0000);
    cpu = CreateCpu(0, msr, topology);
    sampler = std::make_unique<PackageSampler>(*cpu, msr, topology, clock);
    // One ThreadMetrics entry per logical processor of the package.
    metrics = PackageMetrics(cpu->LogicalProcessorCount());
  }

  // Fixed counter 1 supplies unhalted core cycles and counter 2 reference cycles; k is a
  // package-local index mapped through packageProcessor.
  void SetThread(uint32_t k, uint64_t tsc, uint64_t coreCycles, uint64_t refCycles) {
    const uint32_t processor = cpu->packageProcessor(k);
    msr.Set(processor, reg::kTimeStampCounter, tsc);
    msr.Set(processor, reg::kFixedCounter0 + 1, coreCycles);
    msr.Set(processor, reg::kFixedCounter0 + 2, refCycles);
  }

  // For a register access whose cycles come from APERF and MPERF.
  void SetAperfMperf(uint32_t k, uint64_t tsc, uint64_t aperf, uint64_t mperf) {
    const uint32_t processor = cpu->packageProcessor(k);
    msr.Set(processor, reg::kTimeStampCounter, tsc);
    msr.Set(processor, reg::kAperf, aperf);
    msr.Set(processor, reg::kMperf, mperf);
  }

  // Returns the rate the track holds after this sample.
  double SamplePower() {
    sampler->samplePackagePower(metrics.powerTrack);
    return metrics.powerTrack.rate;
  }

  void sampleThreads() {
    sampler->sampleThreads(metrics.threads, metrics.averageUsage, metrics.averageFrequency,
                           metrics.maxFrequency);
  }

  FakeProcessors processors;
  ProcessorTopology topology;
  FakeMSR msr;
  ManualClock clock;
  std::unique_ptr<CPU> cpu;
  std::unique_ptr<PackageSampler> sampler;
  PackageMetrics metrics;
};

// initialize saves each thread's two control registers, then writes 0x700000000 (bits 32..34) and
// 0x777 (7 in each of the low three nibbles) on all four threads and reports mode 2.
TEST(PackageSampler, ProgramsTheFixedCountersOnEveryThreadAndGivesThemBack) {
  SamplerFixture f(Server(2, 2));
  for (uint32_t k = 0; k < 4; ++k) {
    f.msr.Set(k, reg::kGlobalPerfControl, 0x100 + k);
    f.msr.Set(k, reg::kFixedCounterControl, 0x200 + k);
  }
  ASSERT_TRUE(f.sampler->initialize());
  EXPECT_EQ(f.sampler->counterMode(), 2);
  for (uint32_t k = 0; k < 4; ++k) {
    EXPECT_EQ(f.msr.Get(k, reg::kGlobalPerfControl), 0x700000000u);
    EXPECT_EQ(f.msr.Get(k, reg::kFixedCounterControl), 0x777u);
  }
  // Restoring writes the saved per-thread values back; a second call has nothing left to restore.
  f.sampler->restoreCounters();
  for (uint32_t k = 0; k < 4; ++k) {
    EXPECT_EQ(f.msr.Get(k, reg::kGlobalPerfControl), 0x100u + k);
    EXPECT_EQ(f.msr.Get(k, reg::kFixedCounterControl), 0x200u + k);
  }
  const size_t writes = f.msr.writes.size();
  f.sampler->restoreCounters();
  EXPECT_EQ(f.msr.writes.size(), writes) << "a second restore writes nothing";
}

TEST(PackageSampler, FrequencyAndUsageFromCounterDeltas) {
  SamplerFixture f(Server(1, 1));
  f.sampler->initialize();
  f.SetThread(0, 0, 0, 0);
  f.sampleThreads();
  f.clock.AdvanceSeconds(1);
  f.SetThread(0, 2'300'000'000, 3'000'000'000, 2'300'000'000);
  f.sampleThreads();
  EXPECT_DOUBLE_EQ(f.metrics.threads[0].frequency, 3.0e9);
  EXPECT_DOUBLE_EQ(f.metrics.threads[0].usage, 100.0);
  EXPECT_DOUBLE_EQ(f.metrics.averageFrequency, 3.0e9);
  EXPECT_DOUBLE_EQ(f.metrics.maxFrequency, 3.0e9);

  // Half busy at the base clock.
  f.clock.AdvanceSeconds(1);
  // Deltas are 2.3e9 time-stamp and 1.15e9 core and reference cycles: ratio 1 × 2.3 GHz, usage
  // 1.15 / 2.3 = 50%.
  f.SetThread(0, 4'600'000'000, 4'150'000'000, 3'450'000'000);
  f.sampleThreads();
  EXPECT_DOUBLE_EQ(f.metrics.threads[0].frequency, 2.3e9);
  EXPECT_DOUBLE_EQ(f.metrics.threads[0].usage, 50.0);
}

TEST(PackageSampler, MaxFrequencyIsTheHighestThreadFrequencyOfThisSampleOnly) {
  SamplerFixture f(Server(1, 2));
  f.sampler->initialize();
  // The first tick measures from time zero: 5.0 and 4.6 GHz mean nothing, but they come first.
  f.SetThread(0, 2'300'000'000, 5'000'000'000, 2'300'000'000);
  f.SetThread(1, 2'300'000'000, 4'600'000'000, 2'300'000'000);
  f.sampleThreads();
  ASSERT_DOUBLE_EQ(f.metrics.maxFrequency, f.metrics.threads[0].frequency);
  ASSERT_GT(f.metrics.maxFrequency, 3.0e9);

  f.clock.AdvanceSeconds(1);
  // Core deltas of 2.0e9 and 2.7e9 against 2.3e9 reference and time-stamp cycles in 1 s; the mean
  // is (2.0 + 2.7) / 2 = 2.35 GHz and the maximum ignores the higher first tick.
  f.SetThread(0, 4'600'000'000, 7'000'000'000, 4'600'000'000);  // 2.0 GHz
  f.SetThread(1, 4'600'000'000, 7'300'000'000, 4'600'000'000);  // 2.7 GHz
  f.sampleThreads();
  EXPECT_DOUBLE_EQ(f.metrics.threads[1].frequency, 2.7e9);
  EXPECT_DOUBLE_EQ(f.metrics.maxFrequency, 2.7e9);
  EXPECT_DOUBLE_EQ(f.metrics.averageFrequency, 2.35e9);
}

// A register access that offers APERF/MPERF leaves the counter controls alone, and the sampler
// measures the same unhalted core and reference cycles with them.
TEST(PackageSampler, AperfAndMperfNeedNoProgrammingAndGiveFrequencyAndUsage) {
  SamplerFixture f(Server(2, 2));
  // Setting the fake to APERF/MPERF keeps mode 2 and reports the counters programmed without any
  // write.
  f.msr.cycleCounters = CycleCounters::kAperfMperf;
  ASSERT_TRUE(f.sampler->initialize());
  EXPECT_EQ(f.sampler->counterMode(), 2);
  EXPECT_TRUE(f.sampler->countersProgrammed());
  // Baseline for all four threads.
  for (uint32_t k = 0; k < 4; ++k) f.SetAperfMperf(k, 1000, 700, 500);
  f.sampleThreads();
  // One second at a 2.3 GHz time-stamp rate: thread 0 busy at 3.0 GHz, thread 3 a quarter busy
  // at 2.0 GHz, threads 1 and 2 halted throughout.
  f.clock.AdvanceSeconds(1);
  // Thread 3 gets 5.0e8 / 5.75e8 × 2.3 GHz = 2.0 GHz and 5.75e8 / 2.3e9 = 25%; threads 1 and 2 do
  // not move and count as 0%, so the mean is (100 + 0 + 0 + 25) / 4 = 31.25.
  f.SetAperfMperf(0, 2'300'001'000, 3'000'000'700, 2'300'000'500);
  f.SetAperfMperf(1, 2'300'001'000, 700, 500);
  f.SetAperfMperf(2, 2'300'001'000, 700, 500);
  f.SetAperfMperf(3, 2'300'001'000, 500'000'700, 575'000'500);
  f.sampleThreads();
  EXPECT_DOUBLE_EQ(f.metrics.threads[0].frequency, 3.0e9);
  EXPECT_DOUBLE_EQ(f.metrics.threads[0].usage, 100.0);
  EXPECT_NEAR(f.metrics.threads[3].frequency, 2.0e9, 1.0);
  EXPECT_DOUBLE_EQ(f.metrics.threads[3].usage, 25.0);
  EXPECT_DOUBLE_EQ(f.metrics.averageUsage, 31.25);
  // Restoring only clears the programmed state; nothing was saved, so nothing is written.
  f.sampler->restoreCounters();
  EXPECT_FALSE(f.sampler->countersProgrammed());
  EXPECT_TRUE(f.msr.writes.empty()) << "wrote register 0x" << std::hex << f.msr.writes[0].index;
  // In this mode the control registers and fixed counters 1 and 2 must never be read.
  for (const auto& [processor, index] : f.msr.reads) {
    EXPECT_NE(index, reg::kFixedCounterControl);
    EXPECT_NE(index, reg::kGlobalPerfControl);
    EXPECT_NE(index, reg::kFixedCounter0 + 1);
    EXPECT_NE(index, reg::kFixedCounter0 + 2);
  }
}

// Each machine lacks one need: the APERF/MPERF feature, an invariant time-stamp counter, or a
// highest basic leaf above 5; each falls to mode 0.
TEST(PackageSampler, WithoutUsableAperfAndMperfFrequencyIsTheTimeStampRateAndUsageZero) {
  ScriptedMachine noAperf = Server(1, 1);
  noAperf.aperfMperf = false;
  ScriptedMachine noInvariantTsc = Server(1, 1);
  noInvariantTsc.invariantTsc = false;
  ScriptedMachine oldLeaves = Server(1, 1);
  oldLeaves.highestBasicLeaf = 0x5;
  for (const ScriptedMachine& machine : {noAperf, noInvariantTsc, oldLeaves}) {
    SamplerFixture f(machine);
    f.msr.cycleCounters = CycleCounters::kAperfMperf;
    f.sampler->initialize();
    EXPECT_EQ(f.sampler->counterMode(), 0);
    f.SetAperfMperf(0, 1'000'000'000, 5, 5);
    f.sampleThreads();
    f.clock.AdvanceSeconds(2);
    // Mode 0 reports the time-stamp rate, (5.6e9 - 1.0e9) / 2 s = 2.3 GHz, and 0% usage whatever
    // APERF and MPERF did.
    f.SetAperfMperf(0, 5'600'000'000, 900, 700);
    f.sampleThreads();
    EXPECT_DOUBLE_EQ(f.metrics.threads[0].frequency, 2.3e9);
    EXPECT_DOUBLE_EQ(f.metrics.threads[0].usage, 0.0);
    EXPECT_TRUE(f.msr.writes.empty());
  }
}

// The fixed-counter path falls to mode 0 without an invariant time-stamp counter, with only two
// fixed counters, or with highest basic leaf 9.
TEST(PackageSampler, WithoutUsableFixedCountersFrequencyIsTheTimeStampRateAndUsageZero) {
  ScriptedMachine noInvariantTsc = Server(1, 1);
  noInvariantTsc.invariantTsc = false;
  ScriptedMachine twoCounters = Server(1, 1);
  twoCounters.fixedCounters = 2;
  ScriptedMachine oldLeaves = Server(1, 1);
  oldLeaves.highestBasicLeaf = 0x9;
  for (const ScriptedMachine& machine : {noInvariantTsc, twoCounters, oldLeaves}) {
    SamplerFixture f(machine);
    f.sampler->initialize();
    EXPECT_EQ(f.sampler->counterMode(), 0);
    EXPECT_TRUE(f.msr.writes.empty()) << "counter controls untouched";
    f.SetThread(0, 1'000'000'000, 5, 5);
    f.sampleThreads();
    f.clock.AdvanceSeconds(2);
    f.SetThread(0, 5'600'000'000, 9, 9);
    f.sampleThreads();
    EXPECT_DOUBLE_EQ(f.metrics.threads[0].frequency, 2.3e9);
    EXPECT_DOUBLE_EQ(f.metrics.threads[0].usage, 0.0);
  }
}

TEST(PackageSampler, ImplausibleRatesKeepThePreviousValueAndTheUsageMeanNeverTakesThem) {
  SamplerFixture f(Server(1, 1));
  f.sampler->initialize();
  // Baseline from the unset counters; then 2e9 / 1e9 × 2e9 / 1 s = 4 GHz at 1e9 / 2e9 = 50%.
  f.sampleThreads();
  f.clock.AdvanceSeconds(1);
  f.SetThread(0, 2'000'000'000, 2'000'000'000, 1'000'000'000);
  f.sampleThreads();
  ASSERT_DOUBLE_EQ(f.metrics.threads[0].frequency, 4.0e9);
  ASSERT_DOUBLE_EQ(f.metrics.threads[0].usage, 50.0);

  // Neither cycle counter moved: 0/0 is no frequency at all, so the last one stays.
  f.clock.AdvanceSeconds(1);
  // Only the time-stamp counter moves, so usage is 0 / 1e9 = 0.
  f.SetThread(0, 3'000'000'000, 2'000'000'000, 1'000'000'000);
  f.sampleThreads();
  EXPECT_DOUBLE_EQ(f.metrics.threads[0].frequency, 4.0e9);
  EXPECT_DOUBLE_EQ(f.metrics.threads[0].usage, 0.0);

  // The time-stamp counter stood still while reference cycles ran: an infinite usage is
  // replaced before the average takes it, which used to write "inf" into the logs.
  f.clock.AdvanceSeconds(1);
  // A zero time-stamp delta against 1e9 reference cycles would make usage 1e9 / 0.
  f.SetThread(0, 3'000'000'000, 3'000'000'000, 2'000'000'000);
  f.sampleThreads();
  EXPECT_DOUBLE_EQ(f.metrics.threads[0].usage, 0.0);
  EXPECT_DOUBLE_EQ(f.metrics.averageUsage, 0.0);
}

// A wrap of the 32-bit counter used to cost a sample, shown as the power before it.
TEST(PackageSampler, PowerIsMeasuredAcrossTheEnergyCountersWrap) {
  SamplerFixture f(Server(1, 1));
  // Energy counts per joule, from the 2^-14 J unit.
  const double unit = 16384.0;
  f.msr.Set(0, reg::kPackageEnergyStatus, 0x10000000);
  f.SamplePower();
  f.clock.AdvanceSeconds(1);
  // 100 J worth of counts in 1 s gives 100 W.
  f.msr.Set(0, reg::kPackageEnergyStatus, 0x10000000 + static_cast<uint64_t>(100 * unit));
  EXPECT_NEAR(f.SamplePower(), 100.0, 1e-9);
  // The 32-bit counter wraps from 0xFFFFFF00 to 0x00000100 while 0x200 counts pass.
  f.msr.Set(0, reg::kPackageEnergyStatus, 0xFFFFFF00);
  f.clock.AdvanceSeconds(1);
  // Baseline just below the wrap.
  f.SamplePower();
  f.clock.AdvanceSeconds(1);
  f.msr.Set(0, reg::kPackageEnergyStatus, 0x00000100);
  // 0x200 counts / 16384 per joule in 1 s is about 0.031 W.
  EXPECT_NEAR(f.SamplePower(), 0x200 / unit, 1e-12);
  // The track keeps the raw 32-bit reading, not an extended count.
  EXPECT_EQ(f.metrics.powerTrack.lastRaw, 0x100u);
}

TEST(PackageSampler, PerCoreValuesFillOnlyTheFirstCoreCountEntries) {
  SamplerFixture f(Server(18, 2));
  ASSERT_EQ(f.cpu->PackageCoreCount(), 18u);
  ASSERT_EQ(f.metrics.threads.size(), 36u);
  // Core c reads 40 + c mod 5 in bits 23..16; core 7 also sets bits 0 and 2, core 9 bit 4.
  for (uint32_t c = 0; c < 18; ++c) {
    f.msr.Set(f.topology.logicalProcessor(0, c, 0), reg::kThermalStatus,
              (uint64_t{40 + c % 5} << 16) | (c == 7 ? 0x5 : 0) | (c == 9 ? 0x10 : 0));
  }
  f.sampler->sampleCores(f.metrics);
  // Core 0 is 90 - 40 = 50 and core 17's readout is 40 + 17 mod 5 = 42; entries 18 to 35 exist for
  // threads but get no core values.
  EXPECT_EQ(f.metrics.threads[0].coreTemperature, 50);
  EXPECT_EQ(f.metrics.threads[17].coreReadout, 42);
  EXPECT_EQ(f.metrics.threads[7].thermalFlag, 1);
  EXPECT_EQ(f.metrics.threads[7].prochotFlag, 1);
  EXPECT_EQ(f.metrics.threads[9].criticalFlag, 1);
  for (uint32_t k = 18; k < 36; ++k) EXPECT_EQ(f.metrics.threads[k].coreTemperature, 0);
  EXPECT_EQ(f.metrics.ThermalStatusCode(), 7);
}

TEST(PackageSampler, PackageValuesAndUncoreFrequency) {
  SamplerFixture f(Server(2, 2));
  // Readout 0x23 = 35 gives 90 - 35 = 55, voltage 0x1800 / 8192 = 0.75 V, and uncore ratio 0x1C =
  // 28 at 100 MHz gives 2.8 GHz.
  f.msr.Set(0, reg::kPackageThermalStatus, 0x00230000);
  f.msr.Set(0, reg::kPerfStatus, uint64_t{0x1800} << 32);
  f.msr.Set(0, reg::kUncorePerfStatus, 0x1C);
  EXPECT_EQ(f.sampler->samplePackageReadout(), 0x23);
  EXPECT_EQ(f.sampler->samplePackageTemperature(), 90 - 0x23);
  EXPECT_DOUBLE_EQ(f.sampler->sampleVoltage(), 0.75);
  f.sampleThreads();
  EXPECT_DOUBLE_EQ(f.sampler->uncoreFrequency(), 2.8e9);
}

// A machine whose counters do not move (an emulator's) gives each thread 0/0: the package mean
// used to take that NaN in before the thread's own value was put right.
TEST(PackageSampler, CountersThatDoNotMoveLeaveNoNaNInThePackageMeans) {
  SamplerFixture f(Server(2, 2));
  // All counters stay put and initialize is never called, so each tick sees zero deltas.
  for (uint32_t k = 0; k < 4; ++k) f.SetThread(k, 1000, 500, 500);
  for (int tick = 0; tick < 2; ++tick) {
    f.clock.AdvanceMicroseconds(1000000);
    f.sampleThreads();
  }
  EXPECT_FALSE(std::isnan(f.metrics.averageUsage));
  EXPECT_FALSE(std::isnan(f.metrics.averageFrequency));
  for (const ThreadMetrics& thread : f.metrics.threads) EXPECT_FALSE(std::isnan(thread.usage));
}

}  // namespace
}  // namespace calyra
