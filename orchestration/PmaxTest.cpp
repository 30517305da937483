// The maximum-power test's supervisor: start, cycles, stop and why a cycle ends the test.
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

namespace {

// Why a cycle's result ends the test, or null when the next cycle may run.
const char* StopReason(int result) {
  // Only results that would repeat on every new cycle give a reason; kPmaxCycleDone and
  // kPmaxStopped give null, and after kPmaxStopped the supervisor's loop ends because the pipes
  // report stopped.
  switch (result) {
    case kPmaxUnsupportedProcessor:
      return "this processor has no maximum-power workload";
    case kPmaxNoWorkload:
      return "no workload could be started";
    case kPmaxSpikeFailed:
      return "the spike could not be set up";
    default:
      return nullptr;
  }
}

}  // namespace

PmaxTest::PmaxTest(const TestMachine& machine, const TestConfiguration& config,
                   PmaxProcessStarter startProcess)
    : machine_(machine), config_(config), startProcess_(std::move(startProcess)) {}

// Stopping joins the supervisor, and destroying a std::thread that is still joinable would call
// std::terminate.
PmaxTest::~PmaxTest() { StopPmaxTest(*this); }

int StartPmaxTest(PmaxTest& test, LogTarget& log) {
  // Any previous run is stopped and joined first, so no supervisor still reads the block while it
  // is rewritten, and supervisor_ is never assigned over a joinable thread.
  StopPmaxTest(test);
  test.block_.packageSelected.fill(0);
  // Only packages present in the machine, the configuration and the flag array are copied; for
  // example, 2 packages, 4 configuration entries and 32 flags copy flags 0 and 1, and the rest
  // stay 0 from the fill.
  const size_t packages = std::min(
      {test.machine_.size(), test.config_.packages.size(), test.block_.packageSelected.size()});
  for (size_t p = 0; p < packages; ++p)
    test.block_.packageSelected[p] = test.config_.packages[p].cpuSelected;
  test.block_.logTarget = &log;
  return test.Start(PmaxMode::kWindowed, &log);
}

int StartPmaxTestCli(PmaxTest& test, const CommandLineSettings& settings, LogTarget& console) {
  StopPmaxTest(test);
  test.block_.packageSelected.fill(0);
  const size_t packages = std::min(test.machine_.size(), test.block_.packageSelected.size());
  for (size_t p = 0; p < packages; ++p)
    test.block_.packageSelected[p] = (settings.cpuPackageMask >> p) & 1;
  // No progress messages in this mode; errors still go to the console passed to Start.
  test.block_.logTarget = nullptr;
  return test.Start(PmaxMode::kCommandLine, &console);
}

void StopPmaxTest(PmaxTest& test) {
  // Returns early when the test never started or was already stopped, so repeated calls and the
  // destructor after a stop do nothing.
  if (!test.supervisor_.joinable()) return;
  // Stopping the pipes first makes Launch refuse new workloads and ends the pending sleeps, so the
  // terminate below cannot be followed by a fresh launch.
  test.pipes_->Stop();
  {
    // Holding the mutex keeps the worker alive here, because Supervise clears the pointer under
    // the same mutex before the worker is destroyed.
    const std::lock_guard<std::mutex> lock(test.blockMutex_);
    if (test.block_.currentThread != nullptr) test.block_.currentThread->TerminateWorkloads();
  }
  test.supervisor_.join();
  // Reset only after the join, since the supervisor and its worker both use *pipes_ until they
  // end.
  test.pipes_.reset();
}

uint32_t WaitForPmaxLaunch(PmaxTest& test) {
  std::unique_lock<std::mutex> lock(test.blockMutex_);
  test.firstLaunchOver_.wait(lock, [&test] { return test.firstLaunchDone_; });
  return test.firstLaunchStarted_;
}

bool PmaxTestEnded(PmaxTest& test) {
  const std::lock_guard<std::mutex> lock(test.blockMutex_);
  return test.endedByItself_;
}

void PmaxTest::FirstLaunchOver(uint32_t started) {
  {
    const std::lock_guard<std::mutex> lock(blockMutex_);
    // Only the first call counts: a first cycle that starts 8 workloads leaves 8 for the waiter,
    // and the supervisor's final call with 0 is ignored.
    if (firstLaunchDone_) return;
    firstLaunchDone_ = true;
    firstLaunchStarted_ = started;
  }
  firstLaunchOver_.notify_all();
}

int PmaxTest::Start(PmaxMode mode, LogTarget* errors) {
  const bool anySelected = std::any_of(block_.packageSelected.begin(), block_.packageSelected.end(),
                                       [](int32_t flag) { return flag != 0; });
  // Reported before any pipe directory is made, so nothing needs cleaning up.
  if (!anySelected) return kLaunchNothingSelected;
  std::string failure;
  pipes_ = OpenSpikePipes(&failure);
  if (!pipes_) {
    errors->AddLine(FormatText("Error creating pipe directory: %s\n", failure.c_str()),
                    LogColor::kRed);
    return kLaunchFailed;
  }
  {
    // State from an earlier run is cleared before the new supervisor can set it.
    const std::lock_guard<std::mutex> lock(blockMutex_);
    block_.currentThread = nullptr;
    firstLaunchDone_ = false;
    firstLaunchStarted_ = 0;
    endedByItself_ = false;
  }
  supervisor_ = std::thread([this, mode, errors] {
    Supervise(mode, errors);
    // However it ended, nobody waits for a launch any more.
    FirstLaunchOver(0);
  });
  return kLaunchStarted;
}

void PmaxTest::Supervise(PmaxMode mode, LogTarget* errors) {
  // With nothrow, a failed allocation gives null instead of throwing out of the thread.
  std::unique_ptr<PmaxThreadData> data(new (std::nothrow) PmaxThreadData{});
  if (!data) {
    // Without its data no cycle can run.
    errors->AddLine(FormatText("Error: Memory allocation failed for pmaxThreadData %d.\n",
                               static_cast<int>(sizeof(PmaxThreadData))),
                    LogColor::kRed);
    const std::lock_guard<std::mutex> lock(blockMutex_);
    // Lets PmaxTestEnded report the end; the thread's wrapper then releases any launch waiter with
    // 0.
    endedByItself_ = true;
    return;
  }
  // Only the windowed program names the processors on its first cycle.
  bool firstCycle = mode == PmaxMode::kWindowed;
  while (!pipes_->Stopped()) {
    // Refilled every cycle, so configuration changes made during the run apply from the next cycle
    // on.
    FillPmaxThreadData(*data, mode, config_, block_.packageSelected, machine_.size(),
                       block_.logTarget);
    data->firstCycle = firstCycle ? 1 : 0;
    CPMaxThread worker(*data, machine_, *pipes_, startProcess_, *errors,
                       [this](uint32_t started) { FirstLaunchOver(started); });
    {
      const std::lock_guard<std::mutex> lock(blockMutex_);
      // Published so StopPmaxTest can end this worker's workloads from another thread.
      block_.currentThread = &worker;
    }
    worker.Start();
    const int result = worker.Join();
    {
      const std::lock_guard<std::mutex> lock(blockMutex_);
      // Cleared before the worker is destroyed at the end of the iteration.
      block_.currentThread = nullptr;
    }
    // Every new cycle would end the same way at once: stop instead of spinning.
    const char* why = StopReason(result);
    if (why != nullptr) {
      errors->AddLine(FormatText("Pmax Test stopped: %s.\n", why), LogColor::kRed);
      const std::lock_guard<std::mutex> lock(blockMutex_);
      endedByItself_ = true;
      return;
    }
    firstCycle = false;
  }
}

}  // namespace calyra
