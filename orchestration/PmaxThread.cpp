// One maximum-power cycle: launch, synchronised spike, post-run time, end of the workloads.
#include "orchestration/PmaxThread.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <utility>
#include <vector>

#include "hardware/CPU.h"
#include "orchestration/CProcessMgrCLY.h"
#include "orchestration/PmaxPostRun.h"
#include "orchestration/SpikeSync.h"
#include "orchestration/TestConfiguration.h"
#include "orchestration/TextFormat.h"
#include "orchestration/WorkloadCommandLines.h"
#include "platform/SpikePipes.h"

namespace calyra {

namespace {

constexpr int kMaximumPowerMode = 1;
// A post-spike time of 0 keeps the workloads running until the test is stopped.
constexpr auto kLoopForeverStep = std::chrono::milliseconds(5000);

const char* TestName(int32_t test) {
  return test == static_cast<int32_t>(cpu_test::kPmax) ? "PMAX" : "PMAX.App";
}

}  // namespace

CPMaxThread::CPMaxThread(const PmaxThreadData& data, const TestMachine& machine, SpikePipes& pipes,
                         PmaxProcessStarter startProcess, LogTarget& errors, PmaxLaunched launched)
    : data(data),
      machine_(machine),
      pipes_(pipes),
      startProcess_(std::move(startProcess)),
      errors_(errors),
      launched_(std::move(launched)) {}

CPMaxThread::~CPMaxThread() { Join(); }

void CPMaxThread::Start() {
  thread_ = std::thread([this] { result_ = RunTest(); });
}

int CPMaxThread::Join() {
  if (thread_.joinable()) thread_.join();
  return result_;
}

int CPMaxThread::RunTest() {
  bool firstCycle = data.firstCycle != 0;
  int outcome = kPmaxCycleDone;
  do {
    outcome = RunCycle(firstCycle);
    // The lines name the processors once per test, not once per cycle.
    firstCycle = false;
  } while (outcome == kPmaxCycleDone && data.syncAfterPostRun == 0);
  // Whatever ended the thread, none of its workloads outlives it.
  TerminateWorkloads();
  return outcome;
}

void CPMaxThread::TerminateWorkloads() {
  const std::lock_guard<std::mutex> lock(workloadsMutex_);
  TerminateAll(workloads);
}

bool CPMaxThread::Launch(uint32_t package, uint32_t index, const std::string& commandLine,
                         bool& started) {
  const std::lock_guard<std::mutex> lock(workloadsMutex_);
  // Checked under the lock, so no workload starts after a stop has ended the others.
  if (pipes_.Stopped()) return false;
  // A starter that fails without a system error leaves errno at 0.
  errno = 0;
  started = startProcess_(workloads, package, index, commandLine, data.logTarget, true, true,
                          {{kPipeDirectoryVariable, pipes_.Directory()}});
  if (!started) {
    const int cause = errno;
    errors_.AddLine("StartProcess() failed.\n", LogColor::kRed);
    if (cause != 0) errors_.AddLine(LaunchFailureLine(commandLine, cause), LogColor::kRed);
  }
  return true;
}

int CPMaxThread::RunCycle(bool firstCycle) {
  const size_t packages = std::min(machine_.size(), data.packageSelected.size());
  std::vector<uint32_t> count(packages, 0);
  for (uint32_t p = 0; p < packages; ++p) {
    if (data.packageSelected[p] == 0) continue;
    const CPU& cpu = *machine_[p].cpu;
    const int smt = SmtFlag(cpu);
    for (uint32_t j = 0; j < cpu.LogicalProcessorCount(); ++j) {
      if (firstCycle) {
        const ThreadPlace place = cpu.Place(j);
        Log(FormatText("Starting Pmax Test... cpu:%d, core:%d, thread:%d\n", static_cast<int>(p),
                       static_cast<int>(place.core), static_cast<int>(place.thread)));
      }
      if (!HasMaximumPowerWorkload(cpu.ProcessorSignature())) return kPmaxUnsupportedProcessor;
      const LogicalProcessor placement = PlacementOf(cpu, j);
      const std::string commandLine =
          FormatCpuWorkload(ChooseCpuWorkload(kProcessorForm, static_cast<uint32_t>(data.test),
                                              cpu.ProcessorSignature()),
                            kMaximumPowerMode, static_cast<int>(p), static_cast<int>(j),
                            static_cast<int>(cpu.PackageCoreCount()), smt, data.powerLevel,
                            data.test, placement.group, placement.bit);
      bool started = false;
      if (!Launch(p, j, commandLine, started)) return kPmaxStopped;
      if (!started) break;
      ++count[p];
    }
  }
  uint32_t started = 0;
  for (const uint32_t packageCount : count) started += packageCount;
  // Without a workload there is nothing to synchronise, and every next cycle would be the same.
  // Whoever waits for the launches hears of it only once the test has said why it stopped.
  if (started == 0) return kPmaxNoWorkload;
  if (launched_) launched_(started);

  {
    const std::lock_guard<std::mutex> lock(workloadsMutex_);
    ReleaseWorkloads(workloads);
  }
  const char* name = TestName(data.test);
  if (data.messagesEnabled)
    Log(FormatText("Waiting for %s Spike pre-sync... %d msec\n", name, data.preSyncMs));
  std::vector<SpikePipeNumber> missing;
  std::string setUpFailure;
  SpikeSync(pipes_, data.packageSelected, count, data.preSyncMs, &missing, &setUpFailure);
  if (pipes_.Stopped()) return kPmaxStopped;
  // Left as they are, the workloads would wait for a "GO" that never comes.
  if (!setUpFailure.empty()) {
    errors_.AddLine(FormatText("%s Spike set-up failed: %s\n", name, setUpFailure.c_str()),
                    LogColor::kRed);
    return kPmaxSpikeFailed;
  }
  for (const SpikePipeNumber& pipe : missing) {
    errors_.AddLine(FormatText("%s Spike: no workload connected to clypipe%u_%u within %d msec; "
                               "the others got GO.\n",
                               name, pipe.package, pipe.index,
                               data.preSyncMs + static_cast<int>(kSpikeConnectGrace.count())),
                    LogColor::kRed);
  }

  const int32_t postMs = data.randomPostRun
                             ? RandomPostRunMs(PostRunSeed(std::chrono::system_clock::now()))
                             : data.postRunMs;
  if (data.messagesEnabled) {
    Log(FormatText("Waiting for %s Spike post-run... %d msec %s\n", name, postMs,
                   postMs == 0 ? "(Loop Forever)" : ""));
  }
  if (postMs == 0) {
    while (pipes_.Sleep(kLoopForeverStep)) {
    }
    return kPmaxStopped;
  }
  if (!pipes_.Sleep(std::chrono::milliseconds(postMs))) return kPmaxStopped;
  TerminateWorkloads();

  // The console runs its cycles back to back: no idle time without messages.
  if (data.messagesEnabled) {
    Log(FormatText("Waiting for %s Idle time... %d sec %s\n", name, data.idleSec, ""));
    if (data.idleSec > 0 && !pipes_.Sleep(std::chrono::seconds(data.idleSec))) return kPmaxStopped;
  }
  return kPmaxCycleDone;
}

void CPMaxThread::Log(const std::string& text, LogColor color) const {
  if (data.logTarget != nullptr) data.logTarget->AddLine(text, color);
}

}  // namespace calyra
