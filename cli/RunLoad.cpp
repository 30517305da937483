// Counting what each console test started, failed or ended, and the run's verdict.
#include "cli/RunLoad.h"

#include <algorithm>
#include <iterator>

#include "orchestration/TextFormat.h"

namespace calyra {

namespace {

// The singular form only for exactly 1: 1 gives "1 workload launch failed", 2 gives "2 workload
// launches failed".
std::string Counted(uint32_t count, const char* one, const char* many) {
  return FormatText("%u %s", count, count == 1 ? one : many);
}

}  // namespace

void RunLoad::LaunchBegun(Test test) {
  const std::lock_guard<std::mutex> lock(mutex_);
  // A later LaunchBegun for the same test arms it again, so WaitForLaunches waits once more.
  pending_[test] = true;
}

void RunLoad::LaunchOver(Test test, bool nothingSelected) {
  {
    const std::lock_guard<std::mutex> lock(mutex_);
    // Repeat calls find the flag cleared and return without touching nothingSelected_.
    if (!pending_[test]) return;
    pending_[test] = false;
    nothingSelected_[test] = nothingSelected;
  }
  // Wakes waiters after the lock is released; they recheck every flag under it.
  over_.notify_all();
}

void RunLoad::WaitForLaunches() {
  std::unique_lock<std::mutex> lock(mutex_);
  // The predicate returns at once when nothing is pending, including when no launch ever began,
  // and absorbs spurious wake-ups.
  over_.wait(lock, [this] {
    return std::none_of(std::begin(pending_), std::end(pending_),
                        [](bool pending) { return pending; });
  });
}

void RunLoad::WorkloadStarted() {
  const std::lock_guard<std::mutex> lock(mutex_);
  ++started_;
}

void RunLoad::LaunchFailed() {
  const std::lock_guard<std::mutex> lock(mutex_);
  ++failedLaunches_;
}

void RunLoad::EndedSoFar(uint32_t ended) {
  const std::lock_guard<std::mutex> lock(mutex_);
  // Taking the maximum keeps the count from going back: reports of 3 then 2 leave 3.
  ended_ = std::max(ended_, ended);
}

void RunLoad::TestStoppedItself() {
  const std::lock_guard<std::mutex> lock(mutex_);
  testStopped_ = true;
}

uint32_t RunLoad::StartedCount() const {
  const std::lock_guard<std::mutex> lock(mutex_);
  return started_;
}

uint32_t RunLoad::EndedCount() const {
  const std::lock_guard<std::mutex> lock(mutex_);
  return ended_;
}

uint32_t RunLoad::LostCount() const {
  const std::lock_guard<std::mutex> lock(mutex_);
  return failedLaunches_ + ended_;
}

std::string RunLoad::NothingSelectedLines() const {
  const std::lock_guard<std::mutex> lock(mutex_);
  std::string lines;
  if (nothingSelected_[kCpu]) lines += "Nothing selected to run for the CPU test.\n";
  if (nothingSelected_[kMem]) lines += "Nothing selected to run for the memory test.\n";
  return lines;
}

std::string RunLoad::LostLine() const {
  const std::lock_guard<std::mutex> lock(mutex_);
  std::string lost;
  const auto add = [&lost](const std::string& part) { lost += (lost.empty() ? "" : ", ") + part; };
  if (failedLaunches_ > 0)
    add(Counted(failedLaunches_, "workload launch failed", "workload launches failed"));
  if (ended_ > 0)
    add(Counted(ended_, "workload ended unexpectedly", "workloads ended unexpectedly"));
  if (testStopped_) add("the maximum-power test stopped");
  // Example: two failed launches and one ended workload give "Test ran without its full load: 2
  // workload launches failed, 1 workload ended unexpectedly.\n".
  return lost.empty() ? lost : "Test ran without its full load: " + lost + ".\n";
}

}  // namespace calyra
