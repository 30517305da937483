// Tests of a shutdown that ends a console test's workloads while its launcher still runs.
// A shutdown that ends a console test's workloads while its launcher is still at work: the
// launcher's release of its held workloads and the shutdown's TerminateAll must never touch the
// list at the same time, wherever the stop falls.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <set>
#include <thread>

#include "RunnerFixture.h"
#include "orchestration/MemoryTestRunner.h"

namespace calyra {
namespace {

using test::RunnerFixture;

// Counts launches and releases, and lets the stop in once the chosen one has happened.
class Interruption {
 public:
  explicit Interruption(int at) : at_(at) {}

  // One more launch or release; the one chosen wakes the shutdown and gives it time to run.
  void Step() {
    bool chosen = false;
    {
      const std::lock_guard<std::mutex> lock(mutex_);
      chosen = ++steps_ == at_;
    }
    if (!chosen) return;
    reached_.notify_all();
    // Goes on once the shutdown has either ended the list or found it locked.
    std::unique_lock<std::mutex> lock(mutex_);
    reached_.wait(lock, [this] { return shutdownWaits_ || shutdownDone_; });
  }

  void ShutdownWaits() { Tell(shutdownWaits_); }
  void ShutdownDone() { Tell(shutdownDone_); }

  void Finish() {
    const std::lock_guard<std::mutex> lock(mutex_);
    finished_ = true;
    reached_.notify_all();
  }

  // Returns once the chosen step has happened, or the launcher has finished.
  void WaitForTheChosenStep() {
    std::unique_lock<std::mutex> lock(mutex_);
    reached_.wait(lock, [this] { return steps_ >= at_ || finished_; });
  }

 private:
  std::mutex mutex_;
  std::condition_variable reached_;
  const int at_;
  void Tell(bool& flag) {
    const std::lock_guard<std::mutex> lock(mutex_);
    flag = true;
    reached_.notify_all();
  }

  int steps_ = 0;
  bool finished_ = false;
  bool shutdownWaits_ = false;
  bool shutdownDone_ = false;
};

// Starts nothing real; each release is one step of the launcher.
class PretendLauncher final : public ProcessLauncher {
 public:
  explicit PretendLauncher(Interruption& interruption) : interruption_(interruption) {}
  LaunchResult Launch(const std::string&, const ChildEnvironment&, bool,
                      LaunchedProcess& launched) override {
    launched.processId = ++next_;
    return LaunchResult::kStarted;
  }
  void Release(int processId) override {
    {
      const std::lock_guard<std::mutex> lock(mutex_);
      // The shutdown's TerminateAll forgets each process id as it ends the process.
      if (processId == 0 || ended_.contains(processId)) ++releasedAfterEnd;
    }
    interruption_.Step();
  }
  void Terminate(int processId) override { Terminate(std::vector<int>{processId}); }
  void Terminate(const std::vector<int>& processIds) override {
    const std::lock_guard<std::mutex> lock(mutex_);
    ended_.insert(processIds.begin(), processIds.end());
  }
  bool HasEnded(int, std::string&) override { return false; }

  int releasedAfterEnd = 0;  // guarded by mutex_

 private:
  Interruption& interruption_;
  std::atomic<int> next_{0};
  std::mutex mutex_;
  std::set<int> ended_;
};

// The console's arrangement: launches are refused once the stop is raised, and launches, the
// release and the shutdown's TerminateAll all hold the one list lock.
void InterruptAt(int step, const std::function<int(RunnerFixture&, const LaunchContext&)>& launch) {
  RunnerFixture f({2, 2, 2});
  Interruption interruption(step);
  PretendLauncher launcher(interruption);
  std::mutex listMutex;
  bool stopping = false;  // guarded by listMutex
  ProcessStarter gated = [&](WorkloadList& list, uint32_t cpu, uint32_t core,
                             const std::string& commandLine, LogTarget*, bool, bool) {
    interruption.Step();
    const std::lock_guard<std::mutex> lock(listMutex);
    if (stopping) return false;
    auto process = std::make_unique<CProcessMgrCLY>(cpu, core, launcher);
    if (!process->Launch(commandLine)) return false;
    list.push_back(std::move(process));
    return true;
  };
  const LaunchContext context{f.machine, f.workloads, f.log, {}, gated, &listMutex};
  std::thread launching([&] {
    launch(f, context);
    interruption.Finish();
  });
  interruption.WaitForTheChosenStep();
  if (!listMutex.try_lock()) {
    interruption.ShutdownWaits();
    listMutex.lock();
  }
  stopping = true;
  TerminateAll(f.workloads);
  listMutex.unlock();
  interruption.ShutdownDone();
  launching.join();
  EXPECT_TRUE(f.workloads.empty()) << "nothing is started once the shutdown has run";
  EXPECT_EQ(launcher.releasedAfterEnd, 0) << "a process was released after the shutdown ended it";
}

TEST(LaunchInterrupt, AStopAtAnyLaunchOrReleaseLeavesNothingBehind) {
  // Eight processors of two packages: eight launches and eight releases, and a stop after all.
  for (int step = 1; step <= 17; ++step) {
    SCOPED_TRACE(step);
    InterruptAt(step, [](RunnerFixture& f, const LaunchContext& context) {
      f.settings.cpuTest = cpu_test::kTdp;
      return StartCpuWorkloadsCli(f.settings, context);
    });
  }
  // Four cores: four launches and four releases.
  for (int step = 1; step <= 9; ++step) {
    SCOPED_TRACE(step);
    InterruptAt(step, [](RunnerFixture& f, const LaunchContext& context) {
      f.settings.memTest = mem_test::kRead;
      return StartMemWorkloadsCli(f.settings, context);
    });
  }
}

}  // namespace
}  // namespace calyra
