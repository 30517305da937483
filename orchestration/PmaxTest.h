// The maximum-power test of one owner: its start block, supervisor thread and spike pipes.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <thread>

#include "orchestration/PmaxThread.h"
#include "orchestration/PmaxThreadData.h"
#include "orchestration/TestMachine.h"

namespace calyra {

class LogTarget;
class SpikePipes;
class TestConfiguration;
struct CommandLineSettings;

// What the starter hands to the supervisor.
struct PmaxStartBlock {
  PmaxPackageFlags packageSelected{};
  CPMaxThread* currentThread = nullptr;  // the worker now running; guarded by the test's mutex
  LogTarget* logTarget = nullptr;        // none in the command-line mode
};

// The maximum-power test of one owner: the main window's, or the console tool's one per process.
// It holds the start block, the supervisor thread and the pipes of the current run.
class PmaxTest {
 public:
  // `machine` and `config` outlive the test; `config` is read again at every cycle.
  PmaxTest(const TestMachine& machine, const TestConfiguration& config,
           PmaxProcessStarter startProcess = StartProcess);
  // Stops a running test.
  ~PmaxTest();
  PmaxTest(const PmaxTest&) = delete;
  PmaxTest& operator=(const PmaxTest&) = delete;

  // Windowed program: the packages whose cpuSelected is set, timing from the configuration,
  // messages to `log`. 0 started, 1 the run's pipe directory could not be made (said in red on
  // `log`, with the path and the reason), 2 nothing selected.
  friend int StartPmaxTest(PmaxTest& test, LogTarget& log);
  // Command-line mode: the packages of cpuPackageMask, the console timing, no messages but the
  // test's own errors on `console`. Results as above.
  friend int StartPmaxTestCli(PmaxTest& test, const CommandLineSettings& settings,
                              LogTarget& console);
  // Ends every workload, wakes and joins the threads, removes the pipes; returns promptly.
  friend void StopPmaxTest(PmaxTest& test);
  // Waits until the first cycle of the started test has launched its workloads, or the test has
  // ended or been stopped before; how many workloads that cycle started (0 in the other cases).
  friend uint32_t WaitForPmaxLaunch(PmaxTest& test);
  // True when the started test stopped by itself, its cycles unable to run (no workload could be
  // started, the spike could not be set up, the processor has no such workload); said in red on
  // the errors' log when it happened.
  friend bool PmaxTestEnded(PmaxTest& test);

 private:
  int Start(PmaxMode mode, LogTarget* errors);
  void Supervise(PmaxMode mode, LogTarget* errors);
  // The first cycle's launches are over with `started` workloads (later calls change nothing).
  void FirstLaunchOver(uint32_t started);

  const TestMachine& machine_;
  const TestConfiguration& config_;
  PmaxProcessStarter startProcess_;
  PmaxStartBlock block_;
  // Guards the block's current thread and the state of the first launch and of the end.
  std::mutex blockMutex_;
  std::condition_variable firstLaunchOver_;
  bool firstLaunchDone_ = false;
  uint32_t firstLaunchStarted_ = 0;
  bool endedByItself_ = false;
  std::unique_ptr<SpikePipes> pipes_;
  std::thread supervisor_;
};

int StartPmaxTest(PmaxTest& test, LogTarget& log);
int StartPmaxTestCli(PmaxTest& test, const CommandLineSettings& settings, LogTarget& console);
void StopPmaxTest(PmaxTest& test);
uint32_t WaitForPmaxLaunch(PmaxTest& test);
bool PmaxTestEnded(PmaxTest& test);

}  // namespace calyra
