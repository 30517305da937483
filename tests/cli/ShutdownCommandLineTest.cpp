// Tests of the console shutdown: once only, settling for its own workloads, the near-TDP reset.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <csignal>
#include <memory>
#include <mutex>
#include <sstream>
#include <thread>
#include <vector>

#include "RunFixture.h"
#include "hardware/CPU.h"
#include "hardware/PackageSampler.h"
#include "orchestration/SystemModel.h"
#include "platform/Registers.h"
#include "platform/SignalWatch.h"
#include "platform/simulated/ScriptedLoadSource.h"
#include "platform/simulated/SimulatedPlatform.h"

namespace calyra {
namespace {

using test::RunFixture;
using namespace std::chrono_literals;

// An offset step written before the shutdown, so the test can see whether the shutdown changes it.
constexpr uint32_t kRaisedStep = 50;
// The offset an idle simulated part has before any ramp.
constexpr uint32_t kOffsetBefore = 0;

// Puts step into the voltage-offset field of a write-offset request, then reads the mailbox once
// before returning.
void SetOffset(CPU& cpu, uint32_t step) {
  cpu.writeMailbox(step << reg::kMailboxVoltageOffset.shift, reg::kMailboxWriteVoltageOffset);
  cpu.readMailbox();
}

// Sends a read-offset request with no data and takes the offset field from the mailbox's reply.
uint32_t Offset(CPU& cpu) {
  cpu.writeMailbox(0, reg::kMailboxReadVoltageOffset);
  return static_cast<uint32_t>(reg::kMailboxVoltageOffset.Extract(cpu.readMailbox().data));
}

// Only the process named like a workload, pid 41, is ended; bash is left. The counters programmed
// when the session was built are released.
TEST(ShutdownCommandLine, OnlyTheFirstCallEndsThingsAndGivesTheCountersBack) {
  RunFixture f;
  f.processes.running = {{41, "memwl.exe"}, {42, "bash"}};
  auto session = f.Session();
  ASSERT_TRUE(f.simulated.model.sampler(0).countersProgrammed());

  ShutdownCommandLine(*session);
  EXPECT_EQ(f.processes.terminated, (std::vector<int>{41}));
  EXPECT_FALSE(f.simulated.model.sampler(0).countersProgrammed());

  // A new workload appears after the first shutdown, but the second call must not end it.
  f.processes.running.push_back({43, "corewl1.exe"});
  ShutdownCommandLine(*session);
  EXPECT_EQ(f.processes.terminated, (std::vector<int>{41})) << "the second call ends nothing";
}

// The shutdown used to sit out its whole settle time whenever any instance's workloads were on
// the host.
TEST(ShutdownCommandLine, SettlesOnlyUntilItsOwnWorkloadsHaveGone) {
  {
    // Process 2000 is another instance. Its workloads are its children, not children of ownPid
    // 1000, so there is no settling and nothing is terminated.
    SCOPED_TRACE("another instance's workloads are running");
    RunFixture f;
    f.processes.ownPid = 1000;
    f.processes.running = {
        {2000, "calyra", 1}, {2001, "corewl1.exe", 2000}, {2002, "memwl.exe", 2000}};
    auto session = f.Session();
    ShutdownCommandLine(*session);
    EXPECT_TRUE(f.sleeps.empty());
    EXPECT_TRUE(f.processes.terminated.empty()) << "another run's workloads are left alone";
  }
  {
    // Process 1001 is a child of this instance. It is removed on the third sleep, so the settle
    // loop stops after three 100 ms polls.
    SCOPED_TRACE("one of its own goes after three polls");
    RunFixture f;
    f.processes.ownPid = 1000;
    f.processes.running = {
        {2000, "calyra", 1}, {2001, "corewl1.exe", 2000}, {1001, "corewl2.exe", 1000}};
    f.onSleep = [&](size_t count) {
      if (count == 3)
        std::erase_if(f.processes.running, [](const ProcessEntry& p) { return p.pid == 1001; });
    };
    auto session = f.Session();
    ShutdownCommandLine(*session);
    EXPECT_EQ(f.sleeps, (std::vector<int>{100, 100, 100}));
  }
  {
    // The settle time is capped at 20 polls × 100 ms = 2 s, even though the workload stays.
    SCOPED_TRACE("one of its own never goes: the settle ends after two seconds");
    RunFixture f;
    f.processes.ownPid = 1000;
    f.processes.running = {{1001, "memwl.exe", 1000}};
    auto session = f.Session();
    ShutdownCommandLine(*session);
    EXPECT_EQ(f.sleeps, std::vector<int>(20, 100));
  }
}

// Three cases: near-TDP off on a sample part, near-TDP with a test other than TDP, and near-TDP on
// a part that is not a sample. Each leaves the raised offset untouched.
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
    auto session = f.Session();
    ShutdownCommandLine(*session);
    EXPECT_EQ(Offset(cpu), kRaisedStep) << c.samplePart << c.nearTdp << c.cpuTest;
  }
}

// The overclocking-mailbox requests in the order they reach the registers, from any thread.
class MailboxWrites {
 public:
  // One mailbox request, reduced to its voltage-offset step and its command.
  struct Write {
    uint32_t step;
    uint32_t command;
  };

  // Called from whatever thread writes the mailbox. It decodes the two fields under the lock, then
  // wakes any WaitForStep.
  void Add(uint64_t request) {
    const std::lock_guard<std::mutex> lock(mutex_);
    writes_.push_back({static_cast<uint32_t>(reg::kMailboxVoltageOffset.Extract(request)),
                       static_cast<uint32_t>(reg::kMailboxCommand.Extract(request))});
    added_.notify_all();
  }

  std::vector<Write> All() {
    const std::lock_guard<std::mutex> lock(mutex_);
    return writes_;
  }

  // Until some write has set the offset to `step` or more; false after the hang guard.
  bool WaitForStep(uint32_t step) {
    std::unique_lock<std::mutex> lock(mutex_);
    return added_.wait_for(lock, 20s, [&] {
      return std::any_of(writes_.begin(), writes_.end(),
                         [&](const Write& write) { return write.step >= step; });
    });
  }

 private:
  std::mutex mutex_;
  std::condition_variable added_;
  std::vector<Write> writes_;
};

// Register access that tells `writes` of every mailbox request it passes on.
class MailboxRecordingMSR final : public IMSR {
 public:
  MailboxRecordingMSR(std::unique_ptr<IMSR> inner, MailboxWrites& writes)
      : inner_(std::move(inner)), writes_(writes) {}
  bool Open() override { return inner_->Open(); }
  bool ReadMSR(uint32_t processor, uint32_t index, uint64_t* value) override {
    return inner_->ReadMSR(processor, index, value);
  }
  bool WriteMSR(uint32_t processor, uint32_t index, const uint64_t* value) override {
    if (index == reg::kOverclockingMailbox) writes_.Add(*value);
    return inner_->WriteMSR(processor, index, value);
  }
  bool ReadPCIConfig(const PciConfigAddress* request, uint32_t* value) override {
    return inner_->ReadPCIConfig(request, value);
  }
  bool WritePCIConfig(const PciConfigWrite* request) override {
    return inner_->WritePCIConfig(request);
  }
  bool ReadPhysical(const uint64_t* address, uint32_t width, uint64_t* value) override {
    return inner_->ReadPhysical(address, width, value);
  }
  void ReadMMConfig(MMConfigBase base, uint8_t bus, uint32_t device, uint32_t function,
                    uint32_t offset, uint32_t width, uint64_t* value) override {
    inner_->ReadMMConfig(base, bus, device, function, offset, width, value);
  }
  bool WritePhysical(const uint64_t* address, uint32_t width, const uint64_t* value) override {
    return inner_->WritePhysical(address, width, value);
  }
  void WriteMMConfig(MMConfigBase base, uint8_t bus, uint32_t device, uint32_t function,
                     uint32_t offset, uint32_t width, const uint64_t* value) override {
    inner_->WriteMMConfig(base, bus, device, function, offset, width, value);
  }

 private:
  std::unique_ptr<IMSR> inner_;
  MailboxWrites& writes_;
};

// An idle simulated sample part, whose mailbox writes are recorded.
class MailboxRecordingPlatform final : public Platform {
 public:
  // Builds a one-package sample part on the manual clock with a scripted load source that adds no
  // load. Every MSR it creates is wrapped for recording.
  MailboxRecordingPlatform(test::ManualClock& clock, MailboxWrites& writes) : writes_(writes) {
    SimulatedServerConfig config;
    config.shape = {1, 2, 2};
    config.samplePart = true;
    inner_ =
        std::make_unique<SimulatedPlatform>(config, &clock, std::make_unique<ScriptedLoadSource>());
  }
  std::string_view Name() const override { return "recorded simulated"; }
  std::unique_ptr<IMSR> CreateMSR() override {
    return std::make_unique<MailboxRecordingMSR>(inner_->CreateMSR(), writes_);
  }
  ProcessorControl& Processors() override { return inner_->Processors(); }
  MemoryFacts& Memory() override { return inner_->Memory(); }
  Clock& Time() override { return inner_->Time(); }

 private:
  std::unique_ptr<SimulatedPlatform> inner_;
  MailboxWrites& writes_;
};

// A console near-TDP run on an idle simulated sample part whose mailbox writes are recorded; the
// run's sleeps pass at once and its launches succeed unless `launch` says otherwise.
struct NearTdpConsoleRun {
  test::ManualClock clock;
  MailboxWrites writes;
  SystemModel model;
  CommandLineSettings settings;
  TestConfiguration config;
  test::FakeProcessTable processes;
  std::ostringstream out;

  // The near-TDP setting is turned on only after Reset, so the reset cannot clear it.
  bool Initialize() {
    if (!model.initialize(std::make_unique<MailboxRecordingPlatform>(clock, writes))) return false;
    settings.Reset(model.packageCount());
    settings.nearTdp = true;
    config.initPackages(model.CoresPerPackage());
    return true;
  }

  // Sleeps pass at once and launches return launchesSucceed. The caller supplies the pause.
  CommandLineServices Services(bool launchesSucceed = true) {
    CommandLineServices services{.machine = ConsoleMachineOf(model),
                                 .settings = settings,
                                 .config = config,
                                 .processes = processes,
                                 .console = out};
    services.sleep = [](int) {};
    services.startProcess = [launchesSucceed](WorkloadList&, uint32_t, uint32_t, const std::string&,
                                              LogTarget*, bool, bool) { return launchesSucceed; };
    return services;
  }
};

// An idle part never reaches the threshold, so only the stop can end the ramp short of 200 mV.
TEST(ShutdownCommandLine, AStopEndsTheNearTdpRampBeforeItsNextStepAndTheResetFollowsIt) {
  // The run thread interrupts once the ramp has written step 16. The ramp rises 2 steps at a time.
  constexpr uint32_t kStepsBeforeTheStop = 16;
  constexpr uint32_t kStepIncrement = 2;
  NearTdpConsoleRun run;
  ASSERT_TRUE(run.Initialize());
  SystemModel& model = run.model;
  MailboxWrites& writes = run.writes;
  ASSERT_TRUE(model.cpu(0).isSamplePart());
  CommandLineServices services = run.Services();
  std::unique_ptr<CommandLineSession> session;
  uint32_t lastStepBeforeTheStop = 0;
  const std::thread::id runThread = std::this_thread::get_id();
  // The ramp's pauses are real; the run loop's first pause waits for the ramp to get going and
  // then stops the run as Ctrl-C does.
  services.pause = [&](StopFlag& stop, std::chrono::milliseconds duration) {
    // Pauses on the ramp's own thread wait for real, so a stop can end them early.
    if (std::this_thread::get_id() != runThread) return stop.WaitFor(duration);
    if (!stop.Raised()) {
      // Waits until the ramp writes step 16, notes the highest step written so far, then raises
      // the stop as Ctrl-C would.
      EXPECT_TRUE(writes.WaitForStep(kStepsBeforeTheStop));
      for (const MailboxWrites::Write& write : writes.All())
        lastStepBeforeTheStop = std::max(lastStepBeforeTheStop, write.step);
      InterruptCommandLine(*session);
    }
    return stop.Raised();
  };
  session = std::make_unique<CommandLineSession>(std::move(services));
  RunCommandLine(*session);
  ShutdownCommandLine(*session);

  const std::vector<MailboxWrites::Write> all = writes.All();
  // The first write of step 0 starts the reset. Every write before it belongs to the ramp.
  const auto firstReset = std::find_if(all.begin(), all.end(),
                                       [](const MailboxWrites::Write& w) { return w.step == 0; });
  ASSERT_NE(firstReset, all.end()) << "the shutdown resets the offset";
  uint32_t highestRampStep = 0;
  for (auto write = all.begin(); write != firstReset; ++write)
    highestRampStep = std::max(highestRampStep, write->step);
  // Only a step already under way when the stop came may land. For example, if 16 was the highest
  // step seen, 18 may follow but 20 may not.
  EXPECT_LE(highestRampStep, lastStepBeforeTheStop + kStepIncrement)
      << "at most the step under way when the stop came is finished";
  // Every write from the reset on must be 0, so no ramp step came in after the reset.
  for (auto write = firstReset; write != all.end(); ++write)
    EXPECT_EQ(write->step, kOffsetBefore) << "no ramp step after the reset began";
  EXPECT_EQ(all.back().command, reg::kMailboxWriteVoltageOffset);
  EXPECT_EQ(Offset(model.cpu(0)), kOffsetBefore);
}

// A console near-TDP run on an idle sample part (the ramp never reaches the threshold, so it
// writes every step up to 200 mV) ended at each stage of the ramp: the voltage afterwards is the
// voltage before the run. The ramp's pauses pass at once until the stage is reached, then wait for
// the stop.
TEST(ShutdownCommandLine, NoVoltageOffsetOutlivesARunEndedAtAnyStageOfTheRamp) {
  constexpr uint32_t kLastStep = 200;
  // A step the ramp never writes, so a case using it never holds the ramp.
  constexpr uint32_t kNever = kLastStep + 1;
  enum class End { kInterrupted, kCompleted, kEveryLaunchFailed };
  struct Case {
    const char* name;
    uint32_t holdAtStep;  // the ramp waits at its first pause once this step is written
    End end;
  };
  for (const Case& c : {Case{"Ctrl-C before the ramp's first write", 0, End::kInterrupted},
                        Case{"Ctrl-C mid-ramp", 30, End::kInterrupted},
                        Case{"Ctrl-C after the ramp", kNever, End::kInterrupted},
                        Case{"the run time ends after the ramp", kNever, End::kCompleted},
                        Case{"every launch fails", kNever, End::kEveryLaunchFailed}}) {
    SCOPED_TRACE(c.name);
    NearTdpConsoleRun run;
    ASSERT_TRUE(run.Initialize());
    SystemModel& model = run.model;
    MailboxWrites& writes = run.writes;
    const double voltsBefore = model.cpu(0).coreVoltage();
    run.settings.runTimeSec = 1;
    CommandLineServices services = run.Services(c.end != End::kEveryLaunchFailed);
    std::mutex heldMutex;
    std::condition_variable heldChanged;
    bool held = false;
    std::unique_ptr<CommandLineSession> session;
    const std::thread::id runThread = std::this_thread::get_id();
    // On the ramp's thread, a pause either passes at once or holds. It holds at the first pause
    // for holdAtStep 0, and otherwise at the first pause once some write has reached holdAtStep. A
    // hold waits up to 20 s for the stop.
    services.pause = [&](StopFlag& stop, std::chrono::milliseconds) {
      if (std::this_thread::get_id() != runThread) {
        uint32_t highest = 0;
        const std::vector<MailboxWrites::Write> all = writes.All();
        for (const MailboxWrites::Write& write : all) highest = std::max(highest, write.step);
        if (c.holdAtStep == kNever || (c.holdAtStep > 0 && highest < c.holdAtStep)) {
          return stop.Raised();
        }
        {
          const std::lock_guard<std::mutex> lock(heldMutex);
          // held is set under the lock before the notify, so the run thread's wait cannot miss it.
          held = true;
        }
        heldChanged.notify_all();
        return stop.WaitFor(20s);
      }
      // When every launch fails, the run ends without a clock, so nothing is waited for.
      if (stop.Raised() || c.end == End::kEveryLaunchFailed) return stop.Raised();
      if (c.holdAtStep == kNever) {
        // Waits until the ramp has written its last step, or until it is being held.
        EXPECT_TRUE(writes.WaitForStep(kLastStep));
      } else {
        std::unique_lock<std::mutex> lock(heldMutex);
        EXPECT_TRUE(heldChanged.wait_for(lock, 20s, [&] { return held; }));
      }
      // Only the interrupted cases raise the stop. The completed case runs out its one second.
      if (c.end == End::kInterrupted) InterruptCommandLine(*session);
      return stop.Raised();
    };
    session = std::make_unique<CommandLineSession>(std::move(services));
    RunCommandLine(*session);
    ShutdownCommandLine(*session);

    // Both the mailbox offset and the part's core voltage must be back to their values from before
    // the run.
    EXPECT_EQ(Offset(model.cpu(0)), kOffsetBefore);
    EXPECT_EQ(model.cpu(0).coreVoltage(), voltsBefore);
    // The mid-ramp hold begins once step 30 is written, and the reset line names that offset.
    if (c.holdAtStep == 30) {
      EXPECT_NE(run.out.str().find("CPU #0: OC = 30 (mv) reset to 0 (mv)\n"), std::string::npos)
          << run.out.str();
    }
  }
}

TEST(ShutdownSignals, AStopSignalReachesTheWatcherAndCancelEndsTheWait) {
  std::unique_ptr<SignalWatch> watch = WatchStopSignals();
  ASSERT_TRUE(watch);
  // While one watch exists, a second request returns none.
  EXPECT_FALSE(WatchStopSignals()) << "one watch at a time";
  std::raise(SIGTERM);
  EXPECT_EQ(watch->Wait(), SIGTERM);
  // A closed terminal stops the run as a termination does, instead of ending the process.
  std::raise(SIGHUP);
  EXPECT_EQ(watch->Wait(), SIGHUP);
  watch->Cancel();
  // After Cancel, Wait returns 0 instead of blocking.
  EXPECT_EQ(watch->Wait(), 0);
}

TEST(ShutdownSignals, AWriteToAPipeWithoutReaderFailsInsteadOfEndingTheProcess) {
  // With broken pipes ignored, writing to a pipe whose read end is closed returns -1 with EPIPE,
  // and SIGPIPE does not end the process.
  IgnoreBrokenPipes();
  int fds[2];
  ASSERT_EQ(pipe(fds), 0);
  close(fds[0]);
  const char byte = 'x';
  EXPECT_EQ(write(fds[1], &byte, 1), -1);
  EXPECT_EQ(errno, EPIPE);
  close(fds[1]);
}

}  // namespace
}  // namespace calyra
