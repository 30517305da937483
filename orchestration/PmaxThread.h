// The thread that runs the maximum-power test's cycles, and how it ended.
#pragma once

#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <thread>

#include "orchestration/LogTarget.h"
#include "orchestration/PmaxThreadData.h"
#include "orchestration/ProcessManager.h"
#include "orchestration/TestMachine.h"

namespace calyra {

class SpikePipes;

// StartProcess; tests stand in their own to make a launch fail.
using PmaxProcessStarter =
    std::function<bool(WorkloadList& list, uint32_t cpu, uint32_t core,
                       const std::string& commandLine, LogTarget* logTarget, bool redirectOutput,
                       bool outputEnabled, const WorkloadEnvironment& environment)>;

// How a maximum-power thread ended.
inline constexpr int kPmaxCycleDone = 0;
inline constexpr int kPmaxUnsupportedProcessor = 1;
inline constexpr int kPmaxStopped = 2;
inline constexpr int kPmaxNoWorkload = 3;   // not one workload could be started
inline constexpr int kPmaxSpikeFailed = 4;  // a pipe could not be made or waited on

// Told, after each cycle's launches, how many workloads started (never 0: such a cycle ends the
// test instead).
using PmaxLaunched = std::function<void(uint32_t started)>;

// One maximum-power worker: launches the workloads, synchronises their spike and runs one cycle
// (or, without synchronisation after the post-spike run, cycles until stopped). It stops when the
// run's pipes are stopped, and never leaves a workload of its own running when it ends.
class CPMaxThread {
 public:
  // `data`, `machine`, `pipes` and `errors` outlive the thread. `errors` hears, in both programs,
  // of failed launches, of a spike that could not be set up and of the workloads that did not
  // connect for it.
  CPMaxThread(const PmaxThreadData& data, const TestMachine& machine, SpikePipes& pipes,
              PmaxProcessStarter startProcess, LogTarget& errors, PmaxLaunched launched = {});
  ~CPMaxThread();
  CPMaxThread(const CPMaxThread&) = delete;
  CPMaxThread& operator=(const CPMaxThread&) = delete;

  void Start();
  // Waits for the thread to end; its RunTest result.
  int Join();
  int RunTest();
  // Ends every workload of the thread; safe from any thread, also while it launches.
  void TerminateWorkloads();

 private:
  int RunCycle(bool firstCycle);
  // False when the run was stopped before the launch.
  bool Launch(uint32_t package, uint32_t index, const std::string& commandLine, bool& started);
  void Log(const std::string& text, LogColor color = LogColor::kDefault) const;

  const PmaxThreadData& data;
  const TestMachine& machine_;
  SpikePipes& pipes_;
  PmaxProcessStarter startProcess_;
  LogTarget& errors_;
  PmaxLaunched launched_;
  std::mutex workloadsMutex_;  // the launches against an ending from another thread
  WorkloadList workloads;
  std::thread thread_;
  int result_ = kPmaxCycleDone;
};

}  // namespace calyra
