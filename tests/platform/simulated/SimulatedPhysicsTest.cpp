// Tests of the simulated server's physics through the program's own sampler.
// The simulated server's physical model seen through the program's own sampler: load raises
// usage, frequency, power and temperature; the power limit, the turbo switch, the voltage offset
// and the temperature target act as on hardware.
#include <gtest/gtest.h>

#include <cmath>

#include "LoadedServer.h"
#include "platform/Registers.h"

namespace calyra::test {
namespace {

constexpr double kIdleWatts = 28.0;
constexpr int kIdlePackageCelsius = 40;
constexpr double kMHz = 1e6;

void ExpectEveryThread(const PackageMetrics& m, double usage, double frequencyHz) {
  for (size_t k = 0; k < m.threads.size(); ++k) {
    EXPECT_NEAR(m.threads[k].usage, usage, 0.5) << "thread " << k;
    EXPECT_NEAR(m.threads[k].frequency, frequencyHz, 0.5 * kMHz) << "thread " << k;
  }
}

TEST(SimulatedPhysics, TdpLoadHeatsItsPackageUntilTheLoadEnds) {
  LoadedServer server;
  CPU& cpu = server.Cpu(0);
  const double tdp = cpu.thermalDesignPower();
  const uint32_t cores = cpu.PackageCoreCount();
  server.Run(5);
  EXPECT_NEAR(server.Power(0), kIdleWatts, 0.5);
  const double idleVoltage = server.metrics[0].voltage;

  server.LoadPackage(0, kTdpLoad);
  server.Run(1);
  const double allCoreTurbo = cpu.turboRatio(0, cores) * cpu.BusClockHz();
  ExpectEveryThread(server.metrics[0], 100.0, allCoreTurbo);
  EXPECT_NEAR(server.metrics[1].averageUsage, 1.0, 0.1);
  EXPECT_LT(server.metrics[0].packageTemperature, 60);  // it takes time to warm up
  EXPECT_EQ(server.uncoreHz[0], cpu.uncoreMaxRatio() * cpu.BusClockHz());
  EXPECT_EQ(server.uncoreHz[1], server.Cpu(1).uncoreMinRatio() * cpu.BusClockHz());

  server.Run(59);
  const PackageMetrics& loaded = server.metrics[0];
  EXPECT_GT(server.Power(0), 0.85 * tdp);
  EXPECT_LT(server.Power(0), 0.92 * tdp);
  EXPECT_GT(loaded.voltage, idleVoltage + 0.1);
  EXPECT_GT(loaded.packageTemperature, 75);
  EXPECT_LT(loaded.packageTemperature, static_cast<int>(cpu.TargetTemperature()) - 3);
  EXPECT_EQ(loaded.ThermalStatusCode(), 0);
  EXPECT_NEAR(cpu.thermalMarginRaw(), cpu.TargetTemperature() - loaded.packageTemperature, 1.0);
  for (uint32_t c = 0; c < cores; ++c) EXPECT_GT(loaded.threads[c].coreTemperature, 70) << c;
  ExpectEveryThread(loaded, 100.0, allCoreTurbo);
  // The other package never noticed.
  EXPECT_NEAR(server.Power(1), kIdleWatts, 0.5);
  EXPECT_EQ(server.metrics[1].packageTemperature, kIdlePackageCelsius);
  ExpectEveryThread(server.metrics[1], 1.0, cpu.minFrequency());

  // Without turbo every core drops to the base ratio at once, and draws less.
  const double turboPower = server.Power(0);
  for (uint32_t c = 0; c < cores; ++c) ASSERT_TRUE(cpu.setTurbo(c, false));
  server.Run(2);
  ExpectEveryThread(server.metrics[0], 100.0, cpu.baseFrequency());
  EXPECT_LT(server.Power(0), turboPower - 20);
  // The uncore follows its upper limit while the package works.
  constexpr uint32_t kLowerUncoreRatio = 20;
  ASSERT_TRUE(cpu.setUncoreMaxRatio(kLowerUncoreRatio));
  server.Run(1);
  EXPECT_EQ(server.uncoreHz[0], kLowerUncoreRatio * cpu.BusClockHz());

  server.IdleAll();
  server.Run(60);
  EXPECT_NEAR(server.Power(0), kIdleWatts, 0.5);
  EXPECT_NEAR(server.metrics[0].packageTemperature, kIdlePackageCelsius, 1);
  ExpectEveryThread(server.metrics[0], 1.0, cpu.minFrequency());
}

// The turbo table by active cores: one busy thread per active core, the rest idle.
TEST(SimulatedPhysics, FrequencyFollowsTheTurboTableByActiveCores) {
  for (const uint32_t active : {1u, 3u, 8u}) {
    LoadedServer server;
    CPU& cpu = server.Cpu(0);
    for (uint32_t c = 0; c < active; ++c) server.SetLoad(cpu.packageProcessor(2 * c), 1, kTdpLoad);
    server.Run(2);
    const double expected = cpu.turboRatio((active - 1) / 8, active) * cpu.BusClockHz();
    EXPECT_NEAR(server.metrics[0].threads[0].frequency, expected, 0.5 * kMHz) << active;
    EXPECT_NEAR(server.metrics[0].threads[2 * active - 2].frequency, expected, 0.5 * kMHz)
        << active;
    // An idle core stays at the idle ratio.
    if (active < cpu.PackageCoreCount()) {
      EXPECT_NEAR(server.metrics[0].threads[2 * active].frequency, cpu.minFrequency(), 0.5 * kMHz);
    }
  }
}

// A workload at a lower power level is busy that share of the time, and usage reads it.
TEST(SimulatedPhysics, UsageReadsTheBusyShare) {
  LoadedServer server;
  const double shares[] = {1.0, 0.9, 0.7, 0.5};
  for (uint32_t k = 0; k < std::size(shares); ++k)
    server.SetLoad(k, 1, {LoadKind::kInteger, shares[k], 0.0});
  server.Run(2);
  for (uint32_t k = 0; k < std::size(shares); ++k)
    EXPECT_NEAR(server.metrics[0].threads[k].usage, 100 * shares[k], 0.01) << k;
  EXPECT_NEAR(server.metrics[0].threads[4].usage, 1.0, 0.01);
}

// The near-TDP ramp as the program runs it: every 200 ms sample the power and, while it is below
// 97 % of the TDP, raise the offset by two units through the mailbox.
TEST(SimulatedPhysics, VoltageOffsetRaisesPowerSoTheNearTdpRampConverges) {
  LoadedServer server;
  CPU& cpu = server.Cpu(0);
  const double threshold = 0.97 * cpu.thermalDesignPower();
  server.LoadPackage(0, kTdpLoad);
  server.Run(30);
  const double before = server.Power(0);
  ASSERT_LT(before, threshold);

  uint32_t step = 2;
  constexpr uint32_t kLastStep = 200;
  constexpr uint32_t kOffsetShift = 21;
  EnergyTrack track = server.metrics[0].powerTrack;
  while (step <= kLastStep) {
    server.clock.AdvanceSeconds(0.2);
    server.model.sampler(0).samplePackagePower(track);
    if (track.rate >= threshold) break;
    ASSERT_TRUE(cpu.writeMailbox(step << kOffsetShift, reg::kMailboxReadVoltageOffset));
    ASSERT_TRUE(cpu.writeMailbox(step << kOffsetShift, reg::kMailboxWriteVoltageOffset));
    step += 2;
  }
  const double offsetMillivolts = (step - 2) * 1000.0 / 1024;
  EXPECT_GT(offsetMillivolts, 40);
  EXPECT_LT(offsetMillivolts, 60);
  EXPECT_LT(track.rate, cpu.powerLimit1());

  // A negative offset (two's complement in the 11-bit field) lowers the power instead.
  constexpr uint32_t kMinus50mV = (1u << 11) - 51;
  ASSERT_TRUE(cpu.writeMailbox(kMinus50mV << kOffsetShift, reg::kMailboxWriteVoltageOffset));
  server.Run(2);
  EXPECT_LT(server.Power(0), before - 5);
  EXPECT_LT(server.metrics[0].voltage, 1.0);
}

TEST(SimulatedPhysics, VectorLoadIsHeldAtTheFirstPowerLimit) {
  LoadedServer server;
  CPU& cpu = server.Cpu(0);
  const uint32_t cores = cpu.PackageCoreCount();
  server.LoadPackage(0, kAvxLoad);
  server.Run(1);
  // Before the controller acts, it draws more than the limit allows.
  EXPECT_GT(server.Power(0), cpu.powerLimit1() + 5);
  server.Run(59);
  EXPECT_NEAR(server.Power(0), cpu.powerLimit1(), 0.01 * cpu.powerLimit1());
  const double avxRequest = (cpu.turboRatio(0, cores) - 3) * cpu.BusClockHz();
  EXPECT_LT(server.metrics[0].averageFrequency, avxRequest - 100 * kMHz);
  EXPECT_GT(server.metrics[0].averageFrequency, cpu.baseFrequency());
  EXPECT_NEAR(server.metrics[0].averageUsage, 100.0, 0.5);
  // Close to the target, still below it.
  EXPECT_GE(server.metrics[0].packageReadout, 1);
  EXPECT_LE(server.metrics[0].packageReadout, 6);
  EXPECT_EQ(server.metrics[0].ThermalStatusCode(), 0);
}

// In a hot room the package settles at its temperature target: the thermal and PROCHOT bits
// show, the critical bit does not, and the log bits stay once it has cooled.
TEST(SimulatedPhysics, HotRoomThrottlesAtTheTemperatureTarget) {
  SimulatedServerConfig config;
  config.ambientCelsius = 50;
  LoadedServer server(config);
  CPU& cpu = server.Cpu(0);
  server.LoadPackage(0, kAvxLoad);
  server.Run(120);
  const PackageMetrics& hot = server.metrics[0];
  EXPECT_LE(hot.packageTemperature, static_cast<int>(cpu.TargetTemperature()));
  EXPECT_GE(hot.packageTemperature, static_cast<int>(cpu.TargetTemperature()) - 1);
  EXPECT_EQ(hot.thermalAny, 1);
  EXPECT_EQ(hot.prochotAny, 1);
  EXPECT_EQ(hot.criticalAny, 0);
  EXPECT_LT(server.Power(0), cpu.powerLimit1() - 20);
  EXPECT_EQ(server.metrics[1].ThermalStatusCode(), 0);

  server.IdleAll();
  server.Run(60);
  EXPECT_EQ(server.metrics[0].ThermalStatusCode(), 0);
  constexpr uint32_t kThermalLog = 1u << 1;
  constexpr uint32_t kProchotLog = 1u << 3;
  EXPECT_EQ(cpu.coreThermalStatus(0) & (kThermalLog | kProchotLog), kThermalLog | kProchotLog);
}

TEST(SimulatedPhysics, MemoryTrafficRaisesMemoryPowerAndDimmTemperatures) {
  LoadedServer server;
  server.Run(5);
  const double idleMemoryWatts = server.MemoryPower(0);
  const int idleDimms = server.memory[0].controllerTemperature[0];
  EXPECT_NEAR(idleMemoryWatts, server.MemoryPower(1), 0.01);

  server.LoadPackage(0, kMemoryLoad);
  server.Run(60);
  EXPECT_GT(server.MemoryPower(0), idleMemoryWatts + 20);
  EXPECT_GT(server.memory[0].controllerTemperature[0], idleDimms + 10);
  EXPECT_GT(server.memory[0].controllerTemperature[1], idleDimms + 10);
  EXPECT_NEAR(server.MemoryPower(1), idleMemoryWatts, 0.01);
  EXPECT_EQ(server.memory[1].controllerTemperature[0], idleDimms);
  // The streams keep the threads busy, at less core power than compute.
  EXPECT_NEAR(server.metrics[0].averageUsage, 100.0, 0.5);
  EXPECT_LT(server.Power(0), 0.7 * server.Cpu(0).thermalDesignPower());
}

// Below saturation, memory power grows with the traffic: one core's two streams, then half of it.
TEST(SimulatedPhysics, MemoryPowerFollowsTheTraffic) {
  LoadedServer server;
  server.Run(2);
  const double idleMemoryWatts = server.MemoryPower(0);
  server.SetLoad(0, 2, kMemoryLoad);
  server.Run(2);
  const double fullStreams = server.MemoryPower(0) - idleMemoryWatts;
  EXPECT_GT(fullStreams, 2.0);
  server.SetLoad(0, 2, {LoadKind::kMemory, 1.0, 0.5});
  server.Run(2);
  EXPECT_NEAR(server.MemoryPower(0) - idleMemoryWatts, fullStreams / 2, 0.01);
}

}  // namespace
}  // namespace calyra::test
