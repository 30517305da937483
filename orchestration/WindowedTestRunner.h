// The main window's test runner and the services it works with.
#pragma once

#include <cstdint>
#include <ctime>
#include <functional>
#include <string>

#include "orchestration/CpuTestRunner.h"
#include "orchestration/NearTdp.h"
#include "orchestration/ProcessManager.h"
#include "orchestration/TestMachine.h"

namespace calyra {

class LogTarget;
class PmaxTest;
class ProcessTable;
class TestConfiguration;
class TestWindow;

// What the windowed test sequence works with.
struct WindowedRunnerServices {
  TestWindow& window;
  LogTarget& log;
  TestConfiguration& config;
  const TestMachine& machine;
  PmaxTest& pmax;
  ProcessTable& processes;
  Sleeper sleep;
  std::function<std::tm()> localTime;
  ProcessStarter startProcess = DefaultProcessStarter();
  // Asked between the near-TDP ramp's steps: a stop or close pressed meanwhile ends the ramp, so
  // the stop that follows it does not wait for the whole ramp.
  StopRequested stopRequested = {};
};

// The main window's test: start and stop of the CPU, memory and maximum-power parts, the
// one-second clock and the status text.
class WindowedTestRunner {
 public:
  explicit WindowedTestRunner(WindowedRunnerServices services);
  ~WindowedTestRunner();

  void OnStartTest();
  int StartCpuPart();
  int StartMemoryPart();
  void OnStopTest();
  void StopTest();
  void OnTimer();
  void SetRunState(bool starting);
  void UpdateStatusText();

  int cpuTestKind = 0;
  int memTestKind = 0;
  int64_t totalSeconds = 0;
  int64_t clockSeconds = 0;
  int testRunning = 0;
  int nearTdpEnabled = 0;
  int packageCount = 0;
  WorkloadList workloads;
  std::string cpuTestName;
  std::string memTestName;
  std::string timeText;
  std::string startText;
  std::string stopText;
  std::string statusText;
  // What the near-TDP ramps of this test wrote; Stop and Close take it back, whatever the
  // near-TDP switch says by then.
  NearTdpOffsets nearTdpOffsets;

 private:
  // While the start runs, the status bar says which package of the part named `kind` is being
  // launched and which step the near-TDP ramp has reached; the test status follows the start.
  LaunchContext MakeLaunchContext(const char* kind);
  void LogLaunchResult(int result);
  std::string TimeStamp() const;

  WindowedRunnerServices services_;
};

}  // namespace calyra
