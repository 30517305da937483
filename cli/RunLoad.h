// The load of a console run: launches started, failed or empty, and workloads that ended.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <string>

namespace calyra {

// The load of a console run: what each test's launching started, failed or found nothing to run,
// and what ended during the run. The test threads report; the run loop waits for their launches
// and gives the verdict.
class RunLoad {
 public:
  enum Test { kCpu, kMem, kTestCount };

  // A test whose launching has begun; LaunchOver ends it.
  void LaunchBegun(Test test);
  // The test's launching is over; `nothingSelected` when its masks chose no processor or package.
  // Later calls for the same launch change nothing.
  void LaunchOver(Test test, bool nothingSelected);
  // Until every begun launching is over.
  void WaitForLaunches();

  void WorkloadStarted();
  void LaunchFailed();
  // Workloads that have ended by themselves so far (a count that only grows).
  void EndedSoFar(uint32_t ended);
  void TestStoppedItself();

  uint32_t StartedCount() const;
  uint32_t EndedCount() const;
  // Failed launches and workloads that ended by themselves.
  uint32_t LostCount() const;
  // The lines that say why no workload started, for the tests that found nothing to run.
  std::string NothingSelectedLines() const;
  // "" when nothing was lost; otherwise the run's closing line, which counts what was lost.
  std::string LostLine() const;

 private:
  mutable std::mutex mutex_;
  std::condition_variable over_;
  bool pending_[kTestCount] = {};
  bool nothingSelected_[kTestCount] = {};
  uint32_t started_ = 0;
  uint32_t failedLaunches_ = 0;
  uint32_t ended_ = 0;
  bool testStopped_ = false;
};

}  // namespace calyra
