// The near-TDP ramp and its reset on a loaded sample-part simulated server.
#include <gtest/gtest.h>

#include <cstdlib>

#include "hardware/CPU.h"
#include "orchestration/NearTdp.h"
#include "orchestration/SystemModel.h"
#include "platform/Registers.h"
#include "platform/simulated/ScriptedLoadSource.h"
#include "platform/simulated/SimulatedPlatform.h"
#include "support/ManualClock.h"
#include "support/RecordingLog.h"

namespace calyra {
namespace {

using test::ManualClock;
using test::RecordingLog;

constexpr ProcessorLoad kTdpLoad{LoadKind::kInteger, 1.0, 0.0};

// A sample-part simulated server whose every processor runs the TDP workload; each sleep of the
// ramp moves the manual clock, so the ramp sees the power the server draws.
struct LoadedSamplePart {
  LoadedSamplePart() {
    SimulatedServerConfig config;
    config.shape = {2, 4, 2};
    config.samplePart = true;
    auto script = std::make_unique<ScriptedLoadSource>();
    // Processors 0 to 15 are all sixteen of the 2x4x2 shape, so every thread carries the load.
    script->SetRange(0, 16, kTdpLoad);
    // The platform keeps a pointer to clock; clock is declared before model, so it is built first
    // and destroyed after the platform that model owns.
    model.initialize(std::make_unique<SimulatedPlatform>(config, &clock, std::move(script)));
    machine = model.Machine();
    // Time passes only through this clock, so the load settles only when it is advanced.
    clock.AdvanceSeconds(30);  // settled under load
  }

  Sleeper MakeSleeper() {
    // Converts the ramp's milliseconds to microseconds on the manual clock; no real time passes.
    return [this](int ms) { clock.AdvanceMicroseconds(static_cast<uint64_t>(ms) * 1000); };
  }

  // The offset the package's mailbox holds, in steps.
  uint32_t Offset(uint32_t package) {
    CPU& cpu = model.cpu(package);
    // The read command goes in first; the reply then carries the current offset in the
    // voltage-offset field.
    cpu.writeMailbox(0, reg::kMailboxReadVoltageOffset);
    return static_cast<uint32_t>(reg::kMailboxVoltageOffset.Extract(cpu.readMailbox().data));
  }

  ManualClock clock;
  SystemModel model;
  TestMachine machine;
  RecordingLog log;
};

TEST(NearTdpOnTheSimulatedServer, RampConvergesOnEveryPackageAndTheResetTakesItBack) {
  LoadedSamplePart server;
  ASSERT_TRUE(server.model.cpu(0).isSamplePart());
  const double tdp = server.model.cpu(0).thermalDesignPower();
  const double voltsBefore = server.model.cpu(0).coreVoltage();
  // Collects what the ramp wrote, so NearTdpReset below can give back the earlier offsets.
  NearTdpOffsets written;
  NearTdpRamp(server.machine, {true, true}, kWindowedNearTdp, server.log, server.MakeSleeper(),
              written);

  const std::vector<std::string> lines = server.log.Texts();
  ASSERT_EQ(lines.size(), 4u) << "offset and power of both packages, no completion errors";
  for (uint32_t p = 0; p < 2; ++p) {
    unsigned reportedPackage = 0;
    unsigned offset = 0;
    double power = 0;
    // sscanf returns the number of fields converted; 2 means both the package and the value
    // parsed.
    ASSERT_EQ(std::sscanf(lines[2 * p].c_str(), "CPU #%u: OC = %u (mv)", &reportedPackage, &offset),
              2);
    ASSERT_EQ(
        std::sscanf(lines[2 * p + 1].c_str(), "CPU #%u: Power = %lf (W)", &reportedPackage, &power),
        2);
    EXPECT_EQ(reportedPackage, p);
    EXPECT_GT(offset, 0u) << "a TDP load alone stays below the threshold";
    EXPECT_LT(offset, 200u) << "the ramp converged";
    // The ramp stops once the sampled power reaches 97% of the package's TDP.
    EXPECT_GE(power, 0.97 * tdp);
    EXPECT_EQ(server.Offset(p), offset) << "the last step written stays applied";
  }

  // A positive offset raises the core voltage the simulated part reports.
  EXPECT_GT(server.model.cpu(0).coreVoltage(), voltsBefore);

  // Cleared so that only the reset's lines are counted below.
  server.log.lines.clear();
  NearTdpReset(server.machine, written, server.MakeSleeper(), server.log);
  EXPECT_EQ(server.Offset(0), 0u) << "the offset the package had before the ramp";
  EXPECT_EQ(server.Offset(1), 0u);
  // Exact equality: the reset restores the voltage itself, not only the register.
  EXPECT_EQ(server.model.cpu(0).coreVoltage(), voltsBefore);
  EXPECT_EQ(server.log.Texts().size(), 2u) << "one line per package";
}

}  // namespace
}  // namespace calyra
