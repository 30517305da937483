#include <gtest/gtest.h>

#include <csignal>

#include "hardware/CPU.h"
#include "hardware/PackageSampler.h"
#include "platform/Registers.h"
#include "platform/SignalWatch.h"
#include "RunFixture.h"

namespace calyra {
namespace {

using test::RunFixture;

constexpr uint32_t kRaisedStep = 50;
constexpr uint32_t kResetStep = 1;

void SetOffset(CPU& cpu, uint32_t step) {
  cpu.writeMailbox(step << reg::kMailboxVoltageOffset.shift, reg::kMailboxWriteVoltageOffset);
  cpu.readMailbox();
}

uint32_t Offset(CPU& cpu) {
  cpu.writeMailbox(0, reg::kMailboxReadVoltageOffset);
  return static_cast<uint32_t>(reg::kMailboxVoltageOffset.extract(cpu.readMailbox().data));
}

TEST(ShutdownCommandLine, OnlyTheFirstCallEndsThingsAndGivesTheCountersBack) {
  RunFixture f;
  f.processes.running = {{41, "memwl.exe"}, {42, "bash"}};
  auto session = f.session();
  ASSERT_TRUE(f.simulated.model.sampler(0).countersProgrammed());

  ShutdownCommandLine(*session);
  EXPECT_EQ(f.processes.terminated, (std::vector<int>{41}));
  EXPECT_FALSE(f.simulated.model.sampler(0).countersProgrammed());

  f.processes.running.push_back({43, "corewl1.exe"});
  ShutdownCommandLine(*session);
  EXPECT_EQ(f.processes.terminated, (std::vector<int>{41})) << "the second call ends nothing";
}

TEST(ShutdownCommandLine, ResetsTheNearTdpOffsetOnEveryCallOfATdpTest) {
  RunFixture f({1, 2, 2}, /*samplePart=*/true);
  f.settings.nearTdp = true;
  CPU& cpu = f.simulated.model.cpu(0);
  auto session = f.session();
  for (int call = 0; call < 2; ++call) {
    SetOffset(cpu, kRaisedStep);
    ShutdownCommandLine(*session);
    EXPECT_EQ(Offset(cpu), kResetStep) << "call " << call;
  }
}

TEST(ShutdownCommandLine, LeavesTheOffsetAloneWhenNearTdpDoesNotApply) {
  struct Case {
    bool samplePart;
    bool nearTdp;
    uint32_t cpuTest;
  };
  for (const Case c : {Case{true, false, cpu_test::kTdp}, Case{true, true, cpu_test::kCoreAvx},
                       Case{false, true, cpu_test::kTdp}}) {
    RunFixture f({1, 2, 2}, c.samplePart);
    f.settings.nearTdp = c.nearTdp;
    f.settings.cpuTest = c.cpuTest;
    CPU& cpu = f.simulated.model.cpu(0);
    SetOffset(cpu, kRaisedStep);
    auto session = f.session();
    ShutdownCommandLine(*session);
    EXPECT_EQ(Offset(cpu), kRaisedStep) << c.samplePart << c.nearTdp << c.cpuTest;
  }
}

TEST(ShutdownSignals, AStopSignalReachesTheWatcherAndCancelEndsTheWait) {
  std::unique_ptr<SignalWatch> watch = WatchStopSignals();
  ASSERT_TRUE(watch);
  EXPECT_FALSE(WatchStopSignals()) << "one watch at a time";
  std::raise(SIGTERM);
  EXPECT_EQ(watch->Wait(), SIGTERM);
  watch->Cancel();
  EXPECT_EQ(watch->Wait(), 0);
}

}  // namespace
}  // namespace calyra
