#include "orchestration/PmaxTest.h"

#include <algorithm>
#include <new>
#include <utility>

#include "orchestration/CpuTestRunner.h"
#include "orchestration/LogTarget.h"
#include "orchestration/TestConfiguration.h"
#include "orchestration/TextFormat.h"
#include "platform/SpikePipes.h"

namespace calyra {

PmaxTest::PmaxTest(const TestMachine& machine, const TestConfiguration& config,
                   PmaxProcessStarter startProcess)
    : machine(machine), config(config), startProcess(std::move(startProcess)) {}

PmaxTest::~PmaxTest() { StopPmaxTest(*this); }

int StartPmaxTest(PmaxTest& test, LogTarget& log) {
  StopPmaxTest(test);
  test.block.packageSelected.fill(0);
  const size_t packages = std::min(
      {test.machine.size(), test.config.packages.size(), test.block.packageSelected.size()});
  for (size_t p = 0; p < packages; ++p)
    test.block.packageSelected[p] = test.config.packages[p].cpuSelected;
  test.block.logTarget = &log;
  return test.Start(PmaxMode::kWindowed, &log);
}

int StartPmaxTestCli(PmaxTest& test, const CommandLineSettings& settings, LogTarget& console) {
  StopPmaxTest(test);
  test.block.packageSelected.fill(0);
  const size_t packages = std::min(test.machine.size(), test.block.packageSelected.size());
  for (size_t p = 0; p < packages; ++p)
    test.block.packageSelected[p] = (settings.cpuPackageMask >> p) & 1;
  test.block.logTarget = nullptr;
  return test.Start(PmaxMode::kCommandLine, &console);
}

void StopPmaxTest(PmaxTest& test) {
  if (!test.supervisor.joinable()) return;
  test.pipes->Stop();
  {
    const std::lock_guard<std::mutex> lock(test.blockMutex);
    if (test.block.currentThread != nullptr) test.block.currentThread->TerminateWorkloads();
  }
  test.supervisor.join();
  test.pipes.reset();
}

int PmaxTest::Start(PmaxMode mode, LogTarget* errors) {
  const bool anySelected = std::any_of(block.packageSelected.begin(), block.packageSelected.end(),
                                       [](int32_t flag) { return flag != 0; });
  if (!anySelected) return kLaunchNothingSelected;
  std::string failure;
  pipes = OpenSpikePipes(&failure);
  if (!pipes) {
    errors->AddLine(FormatText("Error creating pipe directory: %s\n", failure.c_str()),
                    LogColor::kRed);
    return kLaunchFailed;
  }
  block.currentThread = nullptr;
  supervisor = std::thread([this, mode, errors] { Supervise(mode, errors); });
  return kLaunchStarted;
}

void PmaxTest::Supervise(PmaxMode mode, LogTarget* errors) {
  std::unique_ptr<PmaxThreadData> data(new (std::nothrow) PmaxThreadData{});
  if (!data) {
    // Without its data no cycle can run; the test stays stopped until StopPmaxTest.
    errors->AddLine(FormatText("Error: Memory allocation failed for pmaxThreadData %d.\n",
                               static_cast<int>(sizeof(PmaxThreadData))),
                    LogColor::kRed);
    return;
  }
  bool firstCycle = mode == PmaxMode::kWindowed;
  while (!pipes->Stopped()) {
    FillPmaxThreadData(*data, mode, config, block.packageSelected, machine.size(), block.logTarget);
    data->firstCycle = firstCycle ? 1 : 0;
    CPMaxThread worker(*data, machine, *pipes, startProcess, *errors);
    {
      const std::lock_guard<std::mutex> lock(blockMutex);
      block.currentThread = &worker;
    }
    worker.Start();
    const int result = worker.Join();
    {
      const std::lock_guard<std::mutex> lock(blockMutex);
      block.currentThread = nullptr;
    }
    if (result == kPmaxUnsupportedProcessor) {
      // Every new cycle would end the same way at once: stop instead of spinning.
      errors->AddLine("Pmax Test stopped: this processor has no maximum-power workload.\n",
                      LogColor::kRed);
      return;
    }
    firstCycle = false;
  }
}

}  // namespace calyra
