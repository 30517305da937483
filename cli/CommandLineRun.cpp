// One console run: test, memory and log threads, the run loop, the stop and the shutdown.
#include "cli/CommandLineRun.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <string_view>
#include <utility>

#include "cli/ConsoleMetrics.h"
#include "cli/CsvLog.h"
#include "cli/CsvLogger.h"
#include "cli/RunText.h"
#include "hardware/CPU.h"
#include "hardware/PackageSampler.h"
#include "orchestration/LeftoverWorkloads.h"
#include "orchestration/MemoryTestRunner.h"
#include "orchestration/TestConfiguration.h"
#include "orchestration/WorkloadNames.h"
#include "platform/ProcessTable.h"

namespace calyra {

namespace {

constexpr int kAfterCpuStartMs = 2000;
constexpr int kAfterMemStartMs = 5000;
constexpr int kBeforeClockMs = 3000;
constexpr int kClockTickMs = 1000;
// How long the shutdown gives ended workloads to disappear before it ends stragglers by name.
constexpr int kSettleMs = 2000;
constexpr int kSettlePollMs = 100;

bool IsPmaxTest(uint32_t test) { return test == cpu_test::kPmax || test == cpu_test::kPmaxApp; }

// Only this run's own workloads are waited for: those of another instance running beside it
// stay on the host for as long as that run lasts.
bool AnyOwnWorkloadListed(ProcessTable& processes) {
  const int self = processes.OwnPid();
  for (const ProcessEntry& process : processes.List()) {
    if (process.parentPid != self) continue;
    for (std::string_view name : kWorkloadNames) {
      if (process.executableName == name) return true;
    }
  }
  return false;
}

}  // namespace

void SleepMilliseconds(int milliseconds) {
  std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds));
}

CommandLineSession::CommandLineSession(CommandLineServices services)
    : services_(std::move(services)),
      runners_(RunnerMachine(this->services_.machine)),
      console_(this->services_.console),
      threadLog_(console_, stopping_),
      pmax_(runners_, this->services_.config,
            CountedPmaxStarter(this->services_.startPmaxProcess)) {
  if (services_.metrics != nullptr) {
    metrics_ =
        std::make_unique<ConsoleMetrics>(services_.machine, *services_.metrics, services_.processes,
                                         services_.settings, services_.ticks);
  }
}

CommandLineSession::~CommandLineSession() {
  {
    const std::lock_guard<std::mutex> lock(stateMutex_);
    if (shutdownDone) return;
  }
  ShutdownCommandLine(*this);
}

bool CommandLineSession::Pause(int milliseconds) {
  return services_.pause(stopping_, std::chrono::milliseconds(milliseconds));
}

bool CommandLineSession::StartThread(std::thread& thread, void (CommandLineSession::*body)()) {
  const std::lock_guard<std::mutex> lock(stateMutex_);
  if (stopping_.Raised()) return false;
  thread = std::thread(body, this);
  return true;
}

bool CommandLineSession::StartLogThread(std::unique_ptr<CsvLogger> made) {
  const std::lock_guard<std::mutex> lock(stateMutex_);
  if (stopping_.Raised()) return false;
  logger_ = std::move(made);
  logThread = std::thread(&CommandLineSession::LogThread, this);
  return true;
}

bool CommandLineSession::NearTdpApplies() const {
  return services_.settings.nearTdp && services_.settings.cpuTest == cpu_test::kTdp &&
         !runners_.empty() && runners_[0].cpu->isSamplePart();
}

LaunchContext CommandLineSession::Launch(RunLoad::Test test, std::function<void()> nearTdp) {
  // A launch the shutdown has overtaken is refused, so TerminateAll leaves nothing behind; it is
  // not a failure of the run.
  ProcessStarter gated = [this, test](WorkloadList& list, uint32_t cpu, uint32_t core,
                                      const std::string& commandLine, LogTarget* logTarget,
                                      bool redirectOutput, bool outputEnabled) {
    const std::lock_guard<std::mutex> lock(launchMutex_);
    if (stopping_.Raised()) return false;
    attempted_[test] = true;
    return CountLaunch(services_.startProcess(list, cpu, core, commandLine, logTarget,
                                              redirectOutput, outputEnabled));
  };
  return LaunchContext{runners_,           workloads_,       threadLog_,
                       std::move(nearTdp), std::move(gated), &launchMutex_};
}

bool CommandLineSession::CountLaunch(bool started) {
  // The caller reads the cause of a failed launch from errno.
  const int cause = errno;
  if (started) {
    load_.WorkloadStarted();
    if (metrics_) metrics_->PublishLaunchProgress(load_.EndedCount());
  } else {
    load_.LaunchFailed();
  }
  errno = cause;
  return started;
}

PmaxProcessStarter CommandLineSession::CountedPmaxStarter(PmaxProcessStarter start) {
  // Not under launchMutex_: the shutdown holds it while it stops the test, which waits for these.
  return [this, start = std::move(start)](WorkloadList& list, uint32_t cpu, uint32_t core,
                                          const std::string& commandLine, LogTarget* logTarget,
                                          bool redirectOutput, bool outputEnabled,
                                          const WorkloadEnvironment& environment) {
    return CountLaunch(
        start(list, cpu, core, commandLine, logTarget, redirectOutput, outputEnabled, environment));
  };
}

bool CommandLineSession::Attempted(RunLoad::Test test) {
  const std::lock_guard<std::mutex> lock(launchMutex_);
  return attempted_[test];
}

bool CommandLineSession::LoadGone() {
  if (!IsPmaxTest(services_.settings.cpuTest) || !PmaxTestEnded(pmax_)) return false;
  load_.TestStoppedItself();
  return true;
}

void CommandLineSession::RampNearTdp() {
  // Held throughout, so the shutdown's reset waits for the ramp it stopped.
  const std::lock_guard<std::mutex> mailbox(mailboxMutex_);
  const Sleeper sleep = [this](int milliseconds) { Pause(milliseconds); };
  NearTdpRamp(runners_, std::vector<bool>(runners_.size(), true), kCommandLineNearTdp, threadLog_,
              sleep, nearTdpOffsets_, {.stopRequested = [this] { return stopping_.Raised(); }});
}

void CommandLineSession::CpuTestThread() {
  const uint32_t test = services_.settings.cpuTest;
  threadLog_.AddLine(CpuTestStartedLine(test));
  services_.config.cpuTest = static_cast<int32_t>(test);
  if (IsPmaxTest(test)) {
    int result = kLaunchFailed;
    {
      const std::lock_guard<std::mutex> lock(launchMutex_);
      if (!stopping_.Raised()) result = StartPmaxTestCli(pmax_, services_.settings, threadLog_);
    }
    if (result == kLaunchFailed) threadLog_.AddLine("Test launch FAILED.\n", LogColor::kRed);
    // Its first cycle launches on the test's own thread.
    if (result == kLaunchStarted) WaitForPmaxLaunch(pmax_);
    load_.LaunchOver(RunLoad::kCpu, result == kLaunchNothingSelected);
    PublishRun(true);
    return;
  }
  // The near-TDP ramp runs after the launches and may take long; the run need not wait for it.
  const auto launchOver = [this] {
    load_.LaunchOver(RunLoad::kCpu, !Attempted(RunLoad::kCpu));
    PublishRun(true);
  };
  std::function<void()> nearTdp;
  if (NearTdpApplies()) {
    nearTdp = [this, launchOver] {
      launchOver();
      RampNearTdp();
    };
  }
  StartCpuWorkloadsCli(services_.settings, Launch(RunLoad::kCpu, std::move(nearTdp)));
  launchOver();
}

void CommandLineSession::MemTestThread() {
  threadLog_.AddLine(MemTestStartedLine(services_.settings.memTest));
  StartMemWorkloadsCli(services_.settings, Launch(RunLoad::kMem, {}));
  load_.LaunchOver(RunLoad::kMem, !Attempted(RunLoad::kMem));
  PublishRun(true);
}

void CommandLineSession::LogThread() {
  logger_->Run();
  // A log that could not be written leaves the endpoint its ticks.
  if (metrics_ && !stopping_.Raised()) MetricsThread();
}

void CommandLineSession::MetricsThread() { metrics_->SampleUntilStopped(stopping_); }

void CommandLineSession::PublishRun(bool running) {
  if (metrics_) metrics_->PublishRun(running, load_.EndedCount());
}

void CommandLineSession::ReportEndedWorkloads() {
  const std::lock_guard<std::mutex> lock(launchMutex_);
  calyra::ReportEndedWorkloads(workloads_, console_);
  // Each stays listed, reported, until TerminateAll empties the list.
  load_.EndedSoFar(static_cast<uint32_t>(
      std::count_if(workloads_.begin(), workloads_.end(),
                    [](const auto& process) { return process->endReported; })));
}

void CommandLineSession::SettleAndEndLeftovers() {
  for (int waited = 0; waited < kSettleMs && AnyOwnWorkloadListed(services_.processes);
       waited += kSettlePollMs) {
    services_.sleep(kSettlePollMs);
  }
  TerminateLeftoverWorkloads(services_.processes);
}

void RunCommandLine(CommandLineSession& session) {
  const CommandLineSettings& settings = session.services_.settings;
  session.console_.AddLine(SettingsBlock(settings));
  session.console_.AddLine(TwelveHourLine("Test Started", session.services_.localTime()));
  session.console_.AddLine("\nPress <Ctrl-C> to stop test...\n\n");
  session.PublishRun(true);
  if (session.metrics_ && settings.logPath.empty() &&
      !session.StartThread(session.metricsThread_, &CommandLineSession::MetricsThread)) {
    return;
  }

  if (settings.cpuTest != cpu_test::kNone) {
    session.load_.LaunchBegun(RunLoad::kCpu);
    if (!session.StartThread(session.cpuThread_, &CommandLineSession::CpuTestThread)) return;
    if (session.Pause(kAfterCpuStartMs)) return;
  }
  if (settings.cpuTest == cpu_test::kNone && settings.memTest == mem_test::kNone) {
    session.console_.AddLine("No tests selected. Exited!\n");
    return;
  }
  if (settings.memTest != mem_test::kNone) {
    session.load_.LaunchBegun(RunLoad::kMem);
    if (!session.StartThread(session.memThread_, &CommandLineSession::MemTestThread)) return;
    if (session.Pause(kAfterMemStartMs)) return;
  }
  // A run whose every launch failed has nothing to log or count: it ends here, and fails.
  session.load_.WaitForLaunches();
  if (session.stopping_.Raised()) return;
  if (session.load_.StartedCount() == 0) {
    session.console_.AddLine(session.load_.NothingSelectedLines() +
                             "No workload started. Exited!\n");
    session.withoutLoad_ = true;
    return;
  }
  if (!settings.logPath.empty()) {
    auto logger = std::make_unique<CsvLogger>(
        session.services_.machine, CreateLogRecords(session.services_.machine), settings.logPath,
        settings.logLevel, session.console_, session.services_.localTime, session.services_.pause,
        session.services_.ticks, session.stopping_,
        session.metrics_ ? &session.metrics_->Publisher() : nullptr);
    if (!session.StartLogThread(std::move(logger))) return;
  }

  const int64_t runTime = settings.runTimeSec;
  if (session.Pause(kBeforeClockMs)) return;
  for (int64_t s = runTime; s >= 0; s += runTime > 0 ? -1 : 1) {
    session.console_.AddLine(ClockLine(static_cast<uint64_t>(s)));
    session.ReportEndedWorkloads();
    session.PublishRun(true);
    if (session.LoadGone()) break;
    if (session.Pause(kClockTickMs)) return;
  }

  ShutdownCommandLine(session);
  if (!session.Interrupted()) {
    session.console_.AddLine(TwelveHourLine("\n\nTest Stopped", session.services_.localTime()));
  }
}

void ShutdownCommandLine(CommandLineSession& session) {
  const std::lock_guard<std::mutex> lock(session.stateMutex_);
  // Raised first: a running near-TDP ramp ends before its next step, and the reset below waits
  // for it, so every offset it wrote is taken back and no two writers share the mailbox.
  session.stopping_.Raise();
  {
    const std::lock_guard<std::mutex> mailbox(session.mailboxMutex_);
    NearTdpReset(session.runners_, session.nearTdpOffsets_, session.services_.sleep,
                 session.console_);
  }
  if (session.shutdownDone) return;
  session.shutdownDone = true;

  // The log goes first, so no row is sampled from counters given back below.
  if (session.logThread.joinable()) session.logThread.join();
  if (session.metricsThread_.joinable()) session.metricsThread_.join();
  if (session.logger_) {
    session.logFiles_ = session.logger_->CreatedFiles();
    session.logWithoutRows_ = !session.logFiles_.empty() && session.logger_->RowSetsWritten() == 0;
  }
  session.logger_.reset();
  for (const TestPackage& package : session.runners_) package.sampler->restoreCounters();

  // Those that ended by themselves in the last second are counted before TerminateAll.
  session.ReportEndedWorkloads();
  {
    const std::lock_guard<std::mutex> launches(session.launchMutex_);
    if (IsPmaxTest(session.services_.settings.cpuTest)) StopPmaxTest(session.pmax_);
    TerminateAll(session.workloads_);
  }
  if (session.cpuThread_.joinable()) session.cpuThread_.join();
  if (session.memThread_.joinable()) session.memThread_.join();

  session.SettleAndEndLeftovers();
  session.PublishRun(false);
}

bool ReportLoadLost(CommandLineSession& session) {
  if (session.withoutLoad_) return true;
  session.LoadGone();
  const std::string lost = session.load_.LostLine();
  if (lost.empty()) return false;
  session.console_.AddLine(lost, LogColor::kRed);
  return true;
}

bool ReportLogWithoutRows(CommandLineSession& session) {
  if (!session.logWithoutRows_) return false;
  session.console_.AddLine(
      "The run ended before its first log row: the log files hold only their headers.\n",
      LogColor::kRed);
  return true;
}

RunEnd EndOfRun(CommandLineSession& session) {
  session.LoadGone();
  return RunEnd{.logFiles = session.logFiles_,
                .interrupted = session.Interrupted(),
                .noWorkloadStarted = session.withoutLoad_,
                .workloadsLost = session.load_.LostCount(),
                .lostLine = session.load_.LostLine()};
}

void InterruptCommandLine(CommandLineSession& session) {
  session.interrupted_ = true;
  session.console_.AddLine("\n\nCtrl-C pressed. Exiting...\n");
  ShutdownCommandLine(session);
}

}  // namespace calyra
