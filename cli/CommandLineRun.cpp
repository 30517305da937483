#include "cli/CommandLineRun.h"

#include <chrono>
#include <string_view>
#include <utility>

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

bool AnyWorkloadListed(ProcessTable& processes) {
  for (const ProcessEntry& process : processes.List()) {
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
    : services(std::move(services)),
      runners(RunnerMachine(this->services.machine)),
      console(this->services.console),
      threadLog(console, stopping),
      pmax(runners, this->services.config, this->services.startPmaxProcess) {}

CommandLineSession::~CommandLineSession() {
  {
    const std::lock_guard<std::mutex> lock(stateMutex);
    if (shutdownDone) return;
  }
  ShutdownCommandLine(*this);
}

bool CommandLineSession::Pause(int milliseconds) {
  return services.pause(stopping, std::chrono::milliseconds(milliseconds));
}

bool CommandLineSession::StartThread(std::thread& thread, void (CommandLineSession::*body)()) {
  const std::lock_guard<std::mutex> lock(stateMutex);
  if (stopping.Raised()) return false;
  thread = std::thread(body, this);
  return true;
}

bool CommandLineSession::StartLogThread(std::unique_ptr<CsvLogger> made) {
  const std::lock_guard<std::mutex> lock(stateMutex);
  if (stopping.Raised()) return false;
  logger = std::move(made);
  logThread = std::thread(&CommandLineSession::LogThread, this);
  return true;
}

bool CommandLineSession::NearTdpApplies() const {
  return services.settings.nearTdp && services.settings.cpuTest == cpu_test::kTdp &&
         !runners.empty() && runners[0].cpu->isSamplePart();
}

LaunchContext CommandLineSession::Launch(std::function<void()> nearTdp) {
  // A launch the shutdown has overtaken is refused, so TerminateAll leaves nothing behind.
  ProcessStarter gated = [this](WorkloadList& list, uint32_t cpu, uint32_t core,
                                const std::string& commandLine, LogTarget* logTarget,
                                bool redirectOutput, bool outputEnabled) {
    const std::lock_guard<std::mutex> lock(launchMutex);
    if (stopping.Raised()) return false;
    return services.startProcess(list, cpu, core, commandLine, logTarget, redirectOutput,
                                 outputEnabled);
  };
  return LaunchContext{runners, workloads, threadLog, std::move(nearTdp), std::move(gated),
                       &launchMutex};
}

void CommandLineSession::RampNearTdp() {
  // Held throughout, so the shutdown's reset waits for the ramp it stopped.
  const std::lock_guard<std::mutex> mailbox(mailboxMutex);
  const Sleeper sleep = [this](int milliseconds) { Pause(milliseconds); };
  NearTdpRamp(runners, std::vector<bool>(runners.size(), true), kCommandLineNearTdp, threadLog,
              sleep, [this] { return stopping.Raised(); });
}

void CommandLineSession::CpuTestThread() {
  const uint32_t test = services.settings.cpuTest;
  threadLog.AddLine(CpuTestStartedLine(test));
  services.config.cpuTest = static_cast<int32_t>(test);
  if (IsPmaxTest(test)) {
    const std::lock_guard<std::mutex> lock(launchMutex);
    if (stopping.Raised()) return;
    if (StartPmaxTestCli(pmax, services.settings, threadLog) == kLaunchFailed) {
      threadLog.AddLine("Test launch FAILED.\n", LogColor::kRed);
    }
    return;
  }
  std::function<void()> nearTdp;
  if (NearTdpApplies()) nearTdp = [this] { RampNearTdp(); };
  StartCpuWorkloadsCli(services.settings, Launch(std::move(nearTdp)));
}

void CommandLineSession::MemTestThread() {
  threadLog.AddLine(MemTestStartedLine(services.settings.memTest));
  StartMemWorkloadsCli(services.settings, Launch({}));
}

void CommandLineSession::LogThread() { logger->Run(); }

void CommandLineSession::ReportEndedWorkloads() {
  const std::lock_guard<std::mutex> lock(launchMutex);
  calyra::ReportEndedWorkloads(workloads, console);
}

void CommandLineSession::SettleAndEndLeftovers() {
  for (int waited = 0; waited < kSettleMs && AnyWorkloadListed(services.processes);
       waited += kSettlePollMs) {
    services.sleep(kSettlePollMs);
  }
  TerminateLeftoverWorkloads(services.processes);
}

void RunCommandLine(CommandLineSession& session) {
  const CommandLineSettings& settings = session.services.settings;
  session.console.AddLine(SettingsBlock(settings));
  session.console.AddLine(TwelveHourLine("Test Started", session.services.localTime()));
  session.console.AddLine("\nPress <Ctrl-C> to stop test...\n\n");

  if (settings.cpuTest != cpu_test::kNone) {
    if (!session.StartThread(session.cpuThread, &CommandLineSession::CpuTestThread)) return;
    if (session.Pause(kAfterCpuStartMs)) return;
  }
  if (settings.cpuTest == cpu_test::kNone && settings.memTest == mem_test::kNone) {
    session.console.AddLine("No tests selected. Exited!\n");
    return;
  }
  if (settings.memTest != mem_test::kNone) {
    if (!session.StartThread(session.memThread, &CommandLineSession::MemTestThread)) return;
    if (session.Pause(kAfterMemStartMs)) return;
  }
  if (!settings.logPath.empty()) {
    auto logger = std::make_unique<CsvLogger>(
        session.services.machine, CreateLogRecords(session.services.machine), settings.logPath,
        settings.logLevel, session.console, session.services.localTime, session.services.pause,
        session.stopping);
    if (!session.StartLogThread(std::move(logger))) return;
  }

  const int64_t runTime = settings.runTimeSec;
  if (session.Pause(kBeforeClockMs)) return;
  for (int64_t s = runTime; s >= 0; s += runTime > 0 ? -1 : 1) {
    session.console.AddLine(ClockLine(static_cast<uint64_t>(s)));
    session.ReportEndedWorkloads();
    if (session.Pause(kClockTickMs)) return;
  }

  ShutdownCommandLine(session);
  if (!session.Interrupted()) {
    session.console.AddLine(TwelveHourLine("\n\nTest Stopped", session.services.localTime()));
  }
}

void ShutdownCommandLine(CommandLineSession& session) {
  const std::lock_guard<std::mutex> lock(session.stateMutex);
  // Raised first: a running near-TDP ramp ends before its next step, and the reset below waits
  // for it, so the offset ends at one step and no two writers share the mailbox.
  session.stopping.Raise();
  if (session.NearTdpApplies()) {
    const std::lock_guard<std::mutex> mailbox(session.mailboxMutex);
    NearTdpReset(session.runners, session.services.sleep);
  }
  if (session.shutdownDone) return;
  session.shutdownDone = true;

  // The log goes first, so no row is sampled from counters given back below.
  if (session.logThread.joinable()) session.logThread.join();
  session.logger.reset();
  for (const TestPackage& package : session.runners) package.sampler->restoreCounters();

  {
    const std::lock_guard<std::mutex> launches(session.launchMutex);
    if (IsPmaxTest(session.services.settings.cpuTest)) StopPmaxTest(session.pmax);
    TerminateAll(session.workloads);
  }
  if (session.cpuThread.joinable()) session.cpuThread.join();
  if (session.memThread.joinable()) session.memThread.join();

  session.SettleAndEndLeftovers();
}

void InterruptCommandLine(CommandLineSession& session) {
  session.interrupted = true;
  session.console.AddLine("\n\nCtrl-C pressed. Exiting...\n");
  ShutdownCommandLine(session);
}

}  // namespace calyra
