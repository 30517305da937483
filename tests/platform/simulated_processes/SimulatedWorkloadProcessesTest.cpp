// Real workload processes load exactly the simulated processors they name.
// Real workload processes, started with the command lines the program gives them, load exactly the
// simulated processors they name, and stop loading them once they end. The workloads cannot pin
// themselves to simulated processors on this host, say so, and run wherever the host puts them.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <map>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "platform/IMSR.h"
#include "platform/Registers.h"
#include "platform/simulated/SimulatedPlatform.h"
#include "support/ProgramRun.h"

extern char** environ;

namespace calyra::test {
namespace {

using namespace std::chrono_literals;

// Four refreshes a second give about half a second; the rest is slack for a busy host.
constexpr auto kNoticeWithin = 1500ms;
constexpr auto kWindow = 100ms;
constexpr double kIdleActivityAtMost = 0.05;
constexpr double kActivityTolerance = 0.05;

// A workload started from the build's bin folder, killed and reaped when the test is done with it.
class Workload {
 public:
  explicit Workload(const std::string& line) {
    std::istringstream in(line);
    for (std::string word; in >> word;) words_.push_back(word);
    const std::string path = BinaryDirectory() + "/" + words_[0];
    std::vector<char*> argv;
    for (std::string& word : words_) argv.push_back(word.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    if (posix_spawn(&pid_, path.c_str(), &actions, nullptr, argv.data(), environ) != 0) pid_ = -1;
    posix_spawn_file_actions_destroy(&actions);
  }
  ~Workload() { End(); }
  Workload(const Workload&) = delete;
  Workload& operator=(const Workload&) = delete;

  bool Started() const { return pid_ > 0; }
  // Kills the process but leaves it uncollected: a zombie.
  void Kill() {
    if (pid_ > 0) kill(pid_, SIGKILL);
    siginfo_t info{};
    if (pid_ > 0) waitid(P_PID, static_cast<id_t>(pid_), &info, WEXITED | WNOWAIT);
  }
  void End() {
    if (pid_ <= 0) return;
    kill(pid_, SIGKILL);
    waitpid(pid_, nullptr, 0);
    pid_ = -1;
  }

 private:
  std::vector<std::string> words_;
  pid_t pid_ = -1;
};

// Each processor's share of time executing over a short window: MPERF counts at the time-stamp
// rate only while the processor executes.
std::vector<double> Activity(IMSR& msr, uint32_t processors) {
  auto snapshot = [&](uint32_t address) {
    std::vector<uint64_t> values(processors);
    for (uint32_t p = 0; p < processors; ++p) msr.ReadMSR(p, address, &values[p]);
    return values;
  };
  const std::vector<uint64_t> mperf = snapshot(reg::kMperf);
  const std::vector<uint64_t> tsc = snapshot(reg::kTimeStampCounter);
  std::this_thread::sleep_for(kWindow);
  const std::vector<uint64_t> mperfAfter = snapshot(reg::kMperf);
  const std::vector<uint64_t> tscAfter = snapshot(reg::kTimeStampCounter);
  std::vector<double> activity(processors);
  for (uint32_t p = 0; p < processors; ++p)
    activity[p] = double(mperfAfter[p] - mperf[p]) / double(tscAfter[p] - tsc[p]);
  return activity;
}

bool Matches(const std::vector<double>& activity, const std::map<uint32_t, double>& expected) {
  for (uint32_t p = 0; p < activity.size(); ++p) {
    const auto it = expected.find(p);
    if (it == expected.end() ? activity[p] > kIdleActivityAtMost
                             : std::abs(activity[p] - it->second) > kActivityTolerance)
      return false;
  }
  return true;
}

// Waits until the server shows exactly `expected` (processor to activity, all others idle).
::testing::AssertionResult ShowsWithin(IMSR& msr, uint32_t processors,
                                       const std::map<uint32_t, double>& expected) {
  const auto deadline = std::chrono::steady_clock::now() + kNoticeWithin;
  std::vector<double> activity;
  do {
    activity = Activity(msr, processors);
    if (Matches(activity, expected)) return ::testing::AssertionSuccess();
  } while (std::chrono::steady_clock::now() < deadline);
  ::testing::AssertionResult failure = ::testing::AssertionFailure();
  for (uint32_t p = 0; p < processors; ++p)
    failure << "processor " << p << ": " << activity[p] << "\n";
  return failure;
}

TEST(SimulatedWorkloadProcesses, RunningWorkloadsLoadTheProcessorsTheirCommandLinesName) {
  SimulatedPlatform platform{SimulatedServerConfig{}};  // 2x8x2, host clock, host processes
  std::unique_ptr<IMSR> msr = platform.CreateMSR();
  constexpr uint32_t kProcessors = 32;
  ASSERT_TRUE(ShowsWithin(*msr, kProcessors, {})) << "another workload is running on this host";

  {
    // Package 0 processor 3, package 1 processor 5 (table entry 21), and package 1 processor 14
    // at power level 70 (entry 30).
    Workload tdp0("corewl1.exe ZXQ_KORA_CLY 0 0 3 16 1 100 1 0 3");
    Workload tdp1("corewl1.exe ZXQ_KORA_CLY 0 1 5 16 1 100 1 0 21");
    Workload level70("corewl1.exe ZXQ_KORA_CLY 0 1 14 16 1 70 2 0 30");
    ASSERT_TRUE(tdp0.Started() && tdp1.Started() && level70.Started());
    EXPECT_TRUE(ShowsWithin(*msr, kProcessors, {{3, 1.0}, {21, 1.0}, {30, 0.7}}));

    tdp1.End();
    EXPECT_TRUE(ShowsWithin(*msr, kProcessors, {{3, 1.0}, {30, 0.7}}));
  }
  EXPECT_TRUE(ShowsWithin(*msr, kProcessors, {}));
}

TEST(SimulatedWorkloadProcesses, AnEndedWorkloadStopsLoadingEvenBeforeItIsCollected) {
  SimulatedPlatform platform{SimulatedServerConfig{}};
  std::unique_ptr<IMSR> msr = platform.CreateMSR();
  constexpr uint32_t kProcessors = 32;
  ASSERT_TRUE(ShowsWithin(*msr, kProcessors, {})) << "another workload is running on this host";
  Workload tdp("corewl1.exe ZXQ_KORA_CLY 0 0 3 16 1 100 1 0 3");
  ASSERT_TRUE(tdp.Started());
  ASSERT_TRUE(ShowsWithin(*msr, kProcessors, {{3, 1.0}}));
  tdp.Kill();
  EXPECT_TRUE(ShowsWithin(*msr, kProcessors, {})) << "a zombie still counts as load";
}

}  // namespace
}  // namespace calyra::test
