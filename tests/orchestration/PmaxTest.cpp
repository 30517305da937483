// Tests of the maximum-power test with real processes: cycles, stops, failures, post-run times.
#include "orchestration/PmaxTest.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <mutex>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "hardware/CPU.h"
#include "hardware/CpuGenerations.h"
#include "hardware/ProcessorTopology.h"
#include "orchestration/PmaxPostRun.h"
#include "orchestration/TestConfiguration.h"
#include "platform/ProcessTable.h"
#include "platform/SpikePipes.h"
#include "support/FakeMSR.h"
#include "support/ScriptedMachine.h"
#include "support/SimulatedModel.h"

namespace calyra {
namespace {

using namespace std::chrono_literals;
using SteadyTime = std::chrono::steady_clock::time_point;

// Only keeps a broken test from hanging the suite; a healthy run is far quicker.
constexpr auto kHangGuard = 15s;
// A stop that slept out the 5-second step of the endless post-spike run would take this long.
constexpr auto kPromptStop = 2s;
// The pre-spike wait in the windowed timing; the silent-workload report adds 5000 ms to it.
constexpr int32_t kPreSyncMs = 200;
// The post-spike run before the idle time; 0 would make the run last until stopped.
constexpr int32_t kPostRunMs = 300;
constexpr int32_t kIdleSec = 1;
// A processor signature for which PmaxUnsupportedProcessor expects no maximum-power workload.
constexpr uint32_t kUnsupportedSignature = 0x506E3;

// Message lines with the moment they arrived; tests wait for the line they expect.
class ObservedLog final : public LogTarget {
 public:
  // A logged line with its arrival time; at lets tests check the gaps between steps.
  struct Line {
    std::string text;
    LogColor color;
    SteadyTime at;
  };

  // Called from the test's own threads; notify_all wakes every WaitFor so each re-checks its
  // condition.
  void AddLine(std::string_view text, LogColor color) override {
    const std::lock_guard<std::mutex> lock(mutex_);
    lines_.push_back({std::string(text), color, std::chrono::steady_clock::now()});
    changed_.notify_all();
  }

  // The program's own lines, without the workloads' output.
  std::vector<Line> Own() {
    const std::lock_guard<std::mutex> lock(mutex_);
    std::vector<Line> own;
    // Workload output arrives as lines starting with "CPU:", the label OutputOf matches, so
    // anything else is the program's own.
    std::copy_if(lines_.begin(), lines_.end(), std::back_inserter(own),
                 [](const Line& line) { return !line.text.starts_with("CPU:"); });
    return own;
  }

  // Everything workload (package, index) printed, pieces joined.
  std::string OutputOf(uint32_t package, uint32_t index) {
    // The label puts a 0 before both the package and the index: OutputOf(1, 1) looks for "CPU:01
    // CORE:01 LP:00 Process - ".
    const std::string label =
        "CPU:0" + std::to_string(package) + " CORE:0" + std::to_string(index) + " LP:00 Process - ";
    const std::lock_guard<std::mutex> lock(mutex_);
    std::string output;
    for (const Line& line : lines_) {
      // Output may come in several pieces; they are joined in arrival order, so a phrase split
      // across pieces is still found.
      if (line.text.starts_with(label)) output += line.text.substr(label.size());
    }
    return output;
  }

  // An exact match, newline included.
  size_t CountOwn(const std::string& text) {
    const std::vector<Line> own = Own();
    return static_cast<size_t>(
        std::count_if(own.begin(), own.end(), [&](const Line& line) { return line.text == text; }));
  }

  void Clear() {
    const std::lock_guard<std::mutex> lock(mutex_);
    lines_.clear();
  }

  // Waits until the condition holds, or returns false once kHangGuard has passed.
  bool WaitFor(const std::function<bool()>& condition) {
    std::unique_lock<std::mutex> lock(mutex_);
    // The predicate runs under wait_for's lock, but the condition usually calls Own or OutputOf,
    // which take the same non-recursive mutex; releasing it around the call keeps the thread from
    // deadlocking on itself.
    return changed_.wait_for(lock, kHangGuard, [&] {
      lock.unlock();
      const bool met = condition();
      lock.lock();
      return met;
    });
  }

  // Until this own line has arrived `occurrences` times.
  bool WaitForOwn(const std::string& text, size_t occurrences = 1) {
    return WaitFor([&] { return CountOwn(text) >= occurrences; });
  }

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  std::vector<Line> lines_;
};

// The parent of a process, from the fourth field of /proc/<pid>/stat.
int ParentOf(int pid) {
  // If the process has already gone, the stream reads nothing, rfind finds no ')', npos + 1 wraps
  // to 0, and the parse leaves parent at 0, never this test's pid.
  std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
  std::string line;
  std::getline(stat, line);
  // The command name in parentheses may hold blanks; the fields after it do not.
  std::istringstream fields(line.substr(line.rfind(')') + 1));
  std::string state;
  int parent = 0;
  // The state letter comes first, then the parent pid.
  fields >> state >> parent;
  return parent;
}

// Processor workloads started by this test program; other programs on the host may run their
// own at the same time.
std::vector<int> RunningWorkloads() {
  std::vector<int> pids;
  // Only the two processor workloads, by exact name, and only children of this process, so other
  // programs' workloads never count.
  for (const ProcessEntry& entry : CreateHostProcessTable()->List()) {
    const bool workload =
        entry.executableName == "corewl1.exe" || entry.executableName == "corewl2.exe";
    if (workload && ParentOf(entry.pid) == getpid()) pids.push_back(entry.pid);
  }
  // Sorted so that two calls can be compared with EXPECT_EQ.
  std::sort(pids.begin(), pids.end());
  return pids;
}

size_t ThreadCount() {
  // One entry per thread of this process.
  const auto tasks = std::filesystem::directory_iterator("/proc/self/task");
  return static_cast<size_t>(
      std::distance(std::filesystem::begin(tasks), std::filesystem::end(tasks)));
}

// Polls every 5 ms; returns false once kHangGuard has passed.
bool WaitUntil(const std::function<bool()>& condition) {
  const auto deadline = std::chrono::steady_clock::now() + kHangGuard;
  while (!condition()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(5ms);
  }
  return true;
}

// Two packages of one core with two threads each, on processors 0 to 3 of group 0; the real
// workloads run on it (unpinned where this host has fewer processors).
class PmaxRun : public ::testing::Test {
 protected:
  struct Launch {
    uint32_t cpu;
    uint32_t core;
    std::string commandLine;
    std::string pipeDirectory;
  };

  // The default signature gives a processor the maximum-power test runs on;
  // PmaxUnsupportedProcessor passes another.
  explicit PmaxRun(uint32_t signatureEax = 0x406F1)
      : processors_(Machine(signatureEax).Processors(true)), topology_(processors_) {
    topology_.enumerate();
    // One CPU per package, without a sampler.
    for (uint32_t p = 0; p < topology_.packageCount(); ++p) {
      cpus_.push_back(CreateCpu(p, msr_, topology_));
      machine_.push_back(TestPackage{cpus_.back().get(), nullptr});
    }
    // One core per package, matching the two-thread packages of Machine.
    config_.initPackages({1, 1});
    config_.cpuTest = static_cast<int32_t>(cpu_test::kPmax);
    config_.pmaxPreSyncMs = kPreSyncMs;
    config_.pmaxPostRunMs = kPostRunMs;
    config_.pmaxIdleSec = kIdleSec;
    settings_.Reset(2);
    // Sanitizer runtimes add a helper thread with the first thread a program starts; let that
    // happen before counting.
    std::thread([] {}).join();
    // The count that ExpectCleanStop waits to get back to after a stop.
    baselineThreads_ = ThreadCount();
  }

  // Every test ends through ExpectCleanStop, so a test that has already stopped calls StopPmaxTest
  // a second time.
  void TearDown() override { ExpectCleanStop(); }

  static test::ScriptedMachine Machine(uint32_t signatureEax) {
    test::ScriptedMachine scripted;
    // 2 packages of 1 core with 2 threads each: processors 0 to 3.
    scripted.apicIds = test::ApicIds(2, 1, 2, 6);
    scripted.signatureEax = signatureEax;
    return scripted;
  }

  // The real launch, recorded; launch (failCpu, failCore) fails instead.
  PmaxProcessStarter Starter() {
    return [this](WorkloadList& list, uint32_t cpu, uint32_t core, const std::string& commandLine,
                  LogTarget* target, bool redirect, bool output,
                  const WorkloadEnvironment& environment) {
      std::string directory;
      for (const auto& [name, value] : environment) {
        // The pipe directory reaches the workload through its environment; it is recorded so
        // ExpectCleanStop can check that it is gone.
        if (name == kPipeDirectoryVariable) directory = value;
      }
      {
        // Launches come from the test's own threads, so launches_ is guarded; Launches() copies it
        // under the same lock.
        const std::lock_guard<std::mutex> lock(launchesMutex_);
        launches_.push_back({cpu, core, commandLine, directory});
      }
      // A failure is recorded before it is returned, so tests can see which launches were tried.
      if (failAll_ || (cpu == failCpu_ && core == failCore_)) return false;
      // The directory goes before the spike: no pipe can be made in it.
      if (removePipeDirectory_) std::filesystem::remove_all(directory);
      // Counted as started, but nothing will ever connect to its pipe.
      if (cpu == silentCpu_ && core == silentCore_) return true;
      // Anything else is a real process.
      return StartProcess(list, cpu, core, commandLine, target, redirect, output, environment);
    };
  }

  std::vector<Launch> Launches() {
    const std::lock_guard<std::mutex> lock(launchesMutex_);
    return launches_;
  }

  bool EveryoneGotGo(const std::vector<std::pair<uint32_t, uint32_t>>& workloads) {
    // Re-checked on each new log line until every listed (package, index) has printed "GO
    // received".
    return log_.WaitFor([&] {
      return std::all_of(workloads.begin(), workloads.end(), [&](const auto& workload) {
        return log_.OutputOf(workload.first, workload.second).find("GO received") !=
               std::string::npos;
      });
    });
  }

  // After a stop: no workload, no pipe directory, no thread of the test left.
  void ExpectCleanStop() {
    // Stopping first makes the checks hold even if the test body did not stop.
    StopPmaxTest(pmax_);
    EXPECT_EQ(RunningWorkloads(), std::vector<int>{});
    // The stop must remove each launch's pipe directory.
    for (const Launch& launch : Launches())
      EXPECT_FALSE(std::filesystem::exists(launch.pipeDirectory));
    // Threads may finish just after the stop returns, so the count is polled.
    EXPECT_TRUE(WaitUntil([&] { return ThreadCount() <= baselineThreads_; }))
        << ThreadCount() << " threads, " << baselineThreads_ << " before the test";
  }

  test::FakeProcessors processors_;
  ProcessorTopology topology_;
  test::FakeMSR msr_;
  std::vector<std::unique_ptr<CPU>> cpus_;
  TestMachine machine_;
  TestConfiguration config_;
  CommandLineSettings settings_;
  ObservedLog log_;
  std::mutex launchesMutex_;
  std::vector<Launch> launches_;
  uint32_t failCpu_ = kNoProcessor;
  uint32_t failCore_ = kNoProcessor;
  bool failAll_ = false;
  bool removePipeDirectory_ = false;
  uint32_t silentCpu_ = kNoProcessor;
  uint32_t silentCore_ = kNoProcessor;
  size_t baselineThreads_ = 0;
  // Declared last, so it is built after every member its starter uses and destroyed before them.
  PmaxTest pmax_{machine_, config_, Starter()};
};

// With kPreSyncMs this gives "Waiting for PMAX Spike pre-sync... 200 msec".
std::string PreSyncLine(const char* name) {
  return std::string("Waiting for ") + name + " Spike pre-sync... " + std::to_string(kPreSyncMs) +
         " msec\n";
}

TEST_F(PmaxRun, WindowedCyclesLaunchSynchroniseRunAndIdle) {
  struct Case {
    uint32_t test;
    const char* name;
    const char* executable;
  };
  for (const Case& c : {Case{cpu_test::kPmax, "PMAX", "corewl2.exe"},
                        Case{cpu_test::kPmaxApp, "PMAX.App", "corewl1.exe"}}) {
    SCOPED_TRACE(c.name);
    // Both cases share the fixture; each starts with empty records.
    log_.Clear();
    launches_.clear();
    config_.cpuTest = static_cast<int32_t>(c.test);
    ASSERT_EQ(StartPmaxTest(pmax_, log_), 0);

    ASSERT_TRUE(log_.WaitForOwn(PreSyncLine(c.name)));
    // The command line is the executable, the token, 1, the package and the index, then 1 1 100,
    // the test number, 0 and the workload's overall number from 0 to 3.
    const std::string token = std::string(c.executable) + " ZXQ_KORA_CLY 1 ";
    const std::string tail = " 1 1 100 " + std::to_string(c.test) + " 0 ";
    std::vector<Launch> first = Launches();
    ASSERT_EQ(first.size(), 4u);
    EXPECT_EQ(first[0].commandLine, token + "0 0" + tail + "0");
    EXPECT_EQ(first[1].commandLine, token + "0 1" + tail + "1");
    EXPECT_EQ(first[2].commandLine, token + "1 0" + tail + "2");
    EXPECT_EQ(first[3].commandLine, token + "1 1" + tail + "3");
    // Launch.core is the index within the package, so the one core's second thread is 1.
    EXPECT_EQ(first[3].cpu, 1u);
    EXPECT_EQ(first[3].core, 1u);
    struct stat info {};
    ASSERT_EQ(stat(first[0].pipeDirectory.c_str(), &info), 0);
    // The pipe directory is private to the user.
    EXPECT_EQ(info.st_mode & 07777, 0700u);

    // They live at least the pre-spike and post-spike times.
    const std::vector<int> firstCycle = RunningWorkloads();
    EXPECT_EQ(firstCycle.size(), 4u);

    ASSERT_TRUE(EveryoneGotGo({{0, 0}, {0, 1}, {1, 0}, {1, 1}}));
    const std::string idleLine = std::string("Waiting for ") + c.name + " Idle time... 1 sec \n";
    ASSERT_TRUE(log_.WaitForOwn(idleLine));
    // By the idle line every first-cycle workload is gone; any running now belong to a later
    // cycle.
    for (const int pid : RunningWorkloads()) {
      EXPECT_EQ(std::count(firstCycle.begin(), firstCycle.end(), pid), 0)
          << "the post-spike run ends the workloads";
    }
    // A second pre-sync line means a second cycle has begun.
    ASSERT_TRUE(log_.WaitForOwn(PreSyncLine(c.name), 2))
        << "the next cycle starts after the idle time";
    StopPmaxTest(pmax_);

    const std::vector<ObservedLog::Line> own = log_.Own();
    const std::vector<std::string> expected = {
        "Starting Pmax Test... cpu:0, core:0, thread:0\n",
        "Starting Pmax Test... cpu:0, core:0, thread:1\n",
        "Starting Pmax Test... cpu:1, core:0, thread:0\n",
        "Starting Pmax Test... cpu:1, core:0, thread:1\n",
        PreSyncLine(c.name),
        std::string("Waiting for ") + c.name + " Spike post-run... 300 msec \n",
        idleLine,
        PreSyncLine(c.name),
    };
    ASSERT_GE(own.size(), expected.size());
    for (size_t i = 0; i < expected.size(); ++i) EXPECT_EQ(own[i].text, expected[i]) << i;
    // The Starting lines come only from the first cycle.
    EXPECT_EQ(log_.CountOwn(expected[0]), 1u) << "only the first cycle names the processors";
    // own[5] is the post-run line, own[6] the idle line and own[7] the next pre-sync, so each gap
    // lasts at least the wait it announces.
    EXPECT_GE(own[6].at - own[5].at, std::chrono::milliseconds(kPostRunMs));
    EXPECT_GE(own[7].at - own[6].at, std::chrono::seconds(kIdleSec));
    // Four launches per cycle, over two cycles.
    EXPECT_EQ(Launches().size(), 8u) << "the second cycle launches anew";
    // Stopped inside the loop so the second case starts with nothing running.
    ExpectCleanStop();
  }
}

TEST_F(PmaxRun, PostRunTimeZeroRunsUntilStopped) {
  // 0 makes the post-spike run last until stopped.
  config_.pmaxPostRunMs = 0;
  ASSERT_EQ(StartPmaxTest(pmax_, log_), 0);
  ASSERT_TRUE(log_.WaitForOwn("Waiting for PMAX Spike post-run... 0 msec (Loop Forever)\n"));
  ASSERT_TRUE(EveryoneGotGo({{0, 0}, {0, 1}, {1, 0}, {1, 1}}));
  const std::vector<int> running = RunningWorkloads();
  EXPECT_EQ(running.size(), 4u);
  // Long enough for a 300 ms post-run and more to pass; the same pids must still be running.
  std::this_thread::sleep_for(700ms);
  EXPECT_EQ(RunningWorkloads(), running) << "nothing ends before the stop";
  EXPECT_EQ(log_.CountOwn("Waiting for PMAX Idle time... 1 sec \n"), 0u);

  const SteadyTime before = std::chrono::steady_clock::now();
  StopPmaxTest(pmax_);
  // The stop must not wait out the endless run's 5-second step.
  EXPECT_LT(std::chrono::steady_clock::now() - before, kPromptStop);
}

// A stop before the workloads could connect must wake the synchronisation and leave nothing.
TEST_F(PmaxRun, StopWhileLaunchingOrConnecting) {
  // 0 ms stops at once; 30 ms stops while workloads are still launching or connecting.
  for (const auto delay : {0ms, 30ms}) {
    SCOPED_TRACE(delay.count());
    ASSERT_EQ(StartPmaxTest(pmax_, log_), 0);
    std::this_thread::sleep_for(delay);
    const SteadyTime before = std::chrono::steady_clock::now();
    StopPmaxTest(pmax_);
    EXPECT_LT(std::chrono::steady_clock::now() - before, kPromptStop);
    ExpectCleanStop();
  }
}

TEST_F(PmaxRun, FailedLaunchSkipsTheRestOfItsPackage) {
  // Package 0's first launch fails.
  failCpu_ = 0;
  failCore_ = 0;
  ASSERT_EQ(StartPmaxTest(pmax_, log_), 0);
  ASSERT_TRUE(EveryoneGotGo({{1, 0}, {1, 1}}))
      << "the synchronisation covers the workloads that started";
  const std::vector<Launch> tried = Launches();
  ASSERT_GE(tried.size(), 3u);
  EXPECT_EQ(tried[0].cpu, 0u);
  // Its second thread is never launched; the next launch is package 1's.
  EXPECT_EQ(tried[1].cpu, 1u) << "package 0 is given up after its failed launch";
  const std::vector<ObservedLog::Line> own = log_.Own();
  ASSERT_GE(own.size(), 4u);
  EXPECT_EQ(own[0].text, "Starting Pmax Test... cpu:0, core:0, thread:0\n");
  // The failure is printed in red right after its Starting line.
  EXPECT_EQ(own[1].text, "StartProcess() failed.\n");
  EXPECT_EQ(own[1].color, LogColor::kRed);
  EXPECT_EQ(own[2].text, "Starting Pmax Test... cpu:1, core:0, thread:0\n");
}

// A cycle that cannot run used to end quietly and start again, over and over, the workloads
// waiting for a "GO" that never came, or none running at all.
TEST_F(PmaxRun, ACycleThatCannotRunIsSaidInRedAndStopsTheTest) {
  struct Case {
    const char* what;
    bool failAll;
    bool removePipeDirectory;
    uint32_t launched;
    std::vector<std::string> said;  // beginnings of the console's lines, in order
  };
  // When all launches fail, one failure line is printed per package, since each package stops at
  // its failure, and then the red stop line. Removing the pipe directory lets all four launches
  // go, after which the spike's set-up fails.
  const Case cases[] = {
      {"every launch fails",
       true,
       false,
       0,
       {"StartProcess() failed.\n", "StartProcess() failed.\n",
        "Pmax Test stopped: no workload could be started.\n"}},
      {"the pipe directory is gone before the spike",
       false,
       true,
       4,
       {"PMAX Spike set-up failed: ", "Pmax Test stopped: the spike could not be set up.\n"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    failAll_ = c.failAll;
    removePipeDirectory_ = c.removePipeDirectory;
    ObservedLog console;
    // Here the console path is the one under test.
    ASSERT_EQ(StartPmaxTestCli(pmax_, settings_, console), 0);
    // How many workloads the cycle started before it gave up.
    EXPECT_EQ(WaitForPmaxLaunch(pmax_), c.launched);
    // The last expected line marks that the test has ended itself.
    ASSERT_TRUE(console.WaitForOwn(c.said.back()));
    // The test ends on its own, without a StopPmaxTest.
    EXPECT_TRUE(WaitUntil([&] { return PmaxTestEnded(pmax_); }));
    EXPECT_TRUE(WaitUntil([&] { return RunningWorkloads().empty(); }))
        << "no workload is left waiting";
    const std::vector<ObservedLog::Line> own = console.Own();
    ASSERT_EQ(own.size(), c.said.size());
    for (size_t i = 0; i < own.size(); ++i) {
      EXPECT_TRUE(own[i].text.starts_with(c.said[i])) << own[i].text;
      EXPECT_EQ(own[i].color, LogColor::kRed);
    }
    if (c.removePipeDirectory) {
      // The set-up error names the first pipe's path and the system's reason.
      EXPECT_NE(own[0].text.find("/clypipe0_0: No such file or directory\n"), std::string::npos);
    }
    const size_t tried = Launches().size();
    // Longer than a pre-sync and a post-run together, plus 200 ms, so a new cycle would have
    // launched by now.
    std::this_thread::sleep_for(std::chrono::milliseconds(kPreSyncMs + kPostRunMs + 200));
    EXPECT_EQ(Launches().size(), tried) << "no further cycle";
    StopPmaxTest(pmax_);
    EXPECT_TRUE(PmaxTestEnded(pmax_)) << "the test's own end is still known after the stop";
    ExpectCleanStop();
    // Cleared so the next case's launch count and directory checks start from zero.
    launches_.clear();
  }
}

TEST_F(PmaxRun, AWorkloadThatNeverConnectsIsReportedAndTheOthersGetGo) {
  silentCpu_ = 1;
  // Package 1's second workload counts as started but never connects.
  silentCore_ = 1;
  ASSERT_EQ(StartPmaxTest(pmax_, log_), 0);
  ASSERT_TRUE(EveryoneGotGo({{0, 0}, {0, 1}, {1, 0}}));
  // The wait for connections lasts kPreSyncMs + 5000 ms, which is 5200 here.
  const std::string report = "PMAX Spike: no workload connected to clypipe1_1 within " +
                             std::to_string(kPreSyncMs + 5000) + " msec; the others got GO.\n";
  ASSERT_TRUE(log_.WaitForOwn(report));
  for (const ObservedLog::Line& line : log_.Own()) {
    if (line.text == report) {
      EXPECT_EQ(line.color, LogColor::kRed);
    }
  }
}

// A TMPDIR that names a file or a missing folder used to leave the test running with no load
// and no word.
TEST_F(PmaxRun, APipeDirectoryThatCannotBeMadeIsReportedWithItsPathAndReason) {
  const std::filesystem::path file =
      std::filesystem::temp_directory_path() / "calyra-pmax-tmpdir-file";
  // A plain file, to be named as TMPDIR.
  std::ofstream(file) << "not a folder";
  const char* saved = std::getenv("TMPDIR");
  // Copied now, since the setenv below may reuse the memory that getenv returned.
  const std::string savedValue = saved != nullptr ? saved : "";
  struct Case {
    std::string tmpdir;
    std::string reason;
  };
  // A file gives "Not a directory"; a missing folder gives "No such file or directory".
  const Case cases[] = {
      {file.string(), "Not a directory"},
      {(file.parent_path() / "calyra-no-such-folder").string(), "No such file or directory"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.tmpdir);
    setenv("TMPDIR", c.tmpdir.c_str(), 1);
    const std::string line =
        "Error creating pipe directory: " + c.tmpdir + "/calyra-XXXXXX: " + c.reason + "\n";
    log_.Clear();
    // The windowed start and the console start both fail with 1, print one red line each, and
    // launch nothing.
    EXPECT_EQ(StartPmaxTest(pmax_, log_), 1);
    ObservedLog console;
    EXPECT_EQ(StartPmaxTestCli(pmax_, settings_, console), 1);
    for (ObservedLog* target : {&log_, &console}) {
      const std::vector<ObservedLog::Line> own = target->Own();
      ASSERT_EQ(own.size(), 1u);
      EXPECT_EQ(own[0].text, line);
      EXPECT_EQ(own[0].color, LogColor::kRed);
    }
  }
  // TMPDIR is put back as it was, or unset if it was unset before.
  if (saved != nullptr) {
    setenv("TMPDIR", savedValue.c_str(), 1);
  } else {
    unsetenv("TMPDIR");
  }
  std::filesystem::remove(file);
  EXPECT_TRUE(Launches().empty());
}

TEST_F(PmaxRun, CommandLineModeTakesItsOwnPackagesAndTiming) {
  config_.cpuTest = static_cast<int32_t>(cpu_test::kPmaxApp);
  config_.pmaxPreSyncMs = 1;
  config_.pmaxPostRunMs = 1;
  config_.pmaxIdleSec = 0;
  // Bit 1 only selects package 1: two workloads, numbered 2 and 3.
  settings_.cpuPackageMask = 0x2;
  ObservedLog console;
  ASSERT_EQ(StartPmaxTestCli(pmax_, settings_, console), 0);
  ASSERT_TRUE(WaitUntil([&] { return RunningWorkloads().size() == 2; }));
  const std::vector<Launch> started = Launches();
  ASSERT_EQ(started.size(), 2u);
  // Test 5 with the command-line timing, not the 1 ms and 0 s set in config_.
  EXPECT_EQ(started[0].commandLine, "corewl1.exe ZXQ_KORA_CLY 1 1 0 1 1 100 5 0 2");
  EXPECT_EQ(started[1].commandLine, "corewl1.exe ZXQ_KORA_CLY 1 1 1 1 1 100 5 0 3");
  // With the windowed timing these would have been ended and replaced by now.
  const std::vector<int> running = RunningWorkloads();
  // With a 1 ms pre-sync and post-run and a 0 s idle, a windowed run would have replaced these
  // within this second.
  std::this_thread::sleep_for(1s);
  EXPECT_EQ(RunningWorkloads(), running);
  EXPECT_EQ(Launches().size(), 2u);
  StopPmaxTest(pmax_);
  // Command-line mode prints nothing of its own to either target.
  EXPECT_TRUE(console.Own().empty()) << "the console test has no messages";
  EXPECT_TRUE(log_.Own().empty());
}

TEST_F(PmaxRun, NothingSelected) {
  for (auto& package : config_.packages) package.cpuSelected = 0;
  // 2 means nothing is selected.
  EXPECT_EQ(StartPmaxTest(pmax_, log_), 2);
  // An empty mask, and a mask naming only package 5, beyond the two this machine has.
  for (const uint64_t mask : {uint64_t{0}, uint64_t{1} << 5}) {
    settings_.cpuPackageMask = mask;
    EXPECT_EQ(StartPmaxTestCli(pmax_, settings_, log_), 2)
        << "packages beyond the machine do not count";
  }
  EXPECT_TRUE(Launches().empty());
}

class PmaxUnsupportedProcessor : public PmaxRun {
 protected:
  PmaxUnsupportedProcessor() : PmaxRun(kUnsupportedSignature) {}
};

TEST_F(PmaxUnsupportedProcessor, EndsTheCycleAndStopsRestarting) {
  ASSERT_EQ(StartPmaxTest(pmax_, log_), 0);
  const std::string stopped = "Pmax Test stopped: this processor has no maximum-power workload.\n";
  // The cycle ends itself on this red line and does not restart.
  ASSERT_TRUE(log_.WaitForOwn(stopped));
  // The supervisor thread finishes on its own, without a stop.
  EXPECT_TRUE(WaitUntil([&] { return ThreadCount() <= baselineThreads_; }))
      << "the supervisor has ended";
  const std::vector<ObservedLog::Line> own = log_.Own();
  ASSERT_EQ(own.size(), 2u);
  EXPECT_EQ(own[0].text, "Starting Pmax Test... cpu:0, core:0, thread:0\n");
  EXPECT_EQ(own[1].color, LogColor::kRed);
  // No workload is launched for this processor.
  EXPECT_TRUE(Launches().empty());
}

// The whole path on the simulated 2x4x2 server: sixteen real workloads, one pipe each, all of
// them released together and all of them gone after the stop.
TEST(PmaxOnTheSimulatedServer, SixteenWorkloadsGetTheirGoAndLeaveNothingBehind) {
  test::SimulatedModel simulated({2, 4, 2});
  const TestMachine machine = simulated.Machine();
  TestConfiguration config;
  // One entry per package, with as many cores as the model has.
  config.initPackages(simulated.model.CoresPerPackage());
  config.cpuTest = static_cast<int32_t>(cpu_test::kPmax);
  config.pmaxPreSyncMs = kPreSyncMs;
  // 0 keeps the workloads running until StopPmaxTest, so all sixteen are alive when the pipes are
  // counted.
  config.pmaxPostRunMs = 0;
  std::set<std::string> pipes;
  std::string directory;
  std::mutex pipesMutex;
  ObservedLog log;
  PmaxTest pmax(
      machine, config,
      [&](WorkloadList& list, uint32_t cpu, uint32_t core, const std::string& commandLine,
          LogTarget* target, bool redirect, bool output, const WorkloadEnvironment& environment) {
        {
          const std::lock_guard<std::mutex> lock(pipesMutex);
          // The first environment entry is the pipe directory.
          directory = environment.at(0).second;
        }
        return StartProcess(list, cpu, core, commandLine, target, redirect, output, environment);
      });
  ASSERT_EQ(StartPmaxTest(pmax, log), 0);
  ASSERT_TRUE(log.WaitForOwn("Waiting for PMAX Spike pre-sync... " + std::to_string(kPreSyncMs) +
                             " msec\n"));
  // Polled until sixteen pipes are there; the error_code overload keeps a directory that is not
  // yet set or not yet made from throwing.
  ASSERT_TRUE(WaitUntil([&] {
    const std::lock_guard<std::mutex> lock(pipesMutex);
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator(directory, error)) {
      pipes.insert(entry.path().filename().string());
    }
    return pipes.size() == 16;
  }));
  std::set<std::string> expected;
  // Pipe names are clypipe<package>_<index>, with index 0 to 7 over 4 cores x 2 threads.
  for (int p = 0; p < 2; ++p) {
    for (int n = 0; n < 8; ++n)
      expected.insert("clypipe" + std::to_string(p) + "_" + std::to_string(n));
  }
  // One directory holds all sixteen pipes.
  EXPECT_EQ(pipes, expected);
  ASSERT_TRUE(log.WaitFor([&] {
    for (uint32_t p = 0; p < 2; ++p) {
      for (uint32_t j = 0; j < 8; ++j) {
        if (log.OutputOf(p, j).find("GO received") == std::string::npos) return false;
      }
    }
    return true;
  }));
  const auto stopStarted = std::chrono::steady_clock::now();
  StopPmaxTest(pmax);
  // The stop is prompt even with sixteen workloads and an endless post-spike run.
  EXPECT_LT(std::chrono::steady_clock::now() - stopStarted, kPromptStop);
  EXPECT_EQ(RunningWorkloads(), std::vector<int>{});
  // The stop removes the pipe directory.
  EXPECT_FALSE(std::filesystem::exists(directory));
}

TEST(PmaxThreadData, WindowedTimingFromTheConfigurationConsoleTimingFixed) {
  TestConfiguration config;
  config.cpuTest = static_cast<int32_t>(cpu_test::kPmaxApp);
  config.pmaxPreSyncMs = 1234;
  config.pmaxPostRunMs = 0;
  config.pmaxIdleSec = 7;
  // A random post-run and no sync after it in the configuration; the windowed data keeps both as
  // set.
  config.pmaxRandomPostRun = 1;
  config.pmaxSyncAfterPostRun = 0;
  // Every package is flagged; the count 3 passed to FillPmaxThreadData limits what is copied.
  PmaxPackageFlags flags{};
  flags.fill(1);
  ObservedLog log;

  struct Case {
    PmaxMode mode;
    LogTarget* target;
    PmaxThreadData expected;
  };
  // Windowed takes the pre-sync, post-run, idle time and post-run flags from the configuration and
  // logs to its target. Command line fixes a 5000 ms pre-sync, 3000 ms post-run and 0 s idle, with
  // no random post-run, a sync after it and no messages.
  const Case cases[] = {
      {PmaxMode::kWindowed, &log, {5, 100, 1234, 0, 7, 1, 0, 1, 0, {}, &log}},
      {PmaxMode::kCommandLine, nullptr, {5, 100, 5000, 3000, 0, 0, 1, 0, 0, {}, nullptr}},
  };
  for (const Case& c : cases) {
    PmaxThreadData data;
    // Filled with 1 beforehand, so a count of 3 shows that entries past the machine's three are no
    // longer 1.
    data.packageSelected.fill(1);
    FillPmaxThreadData(data, c.mode, config, flags, 3, c.target);
    EXPECT_EQ(data.test, c.expected.test);
    EXPECT_EQ(data.powerLevel, c.expected.powerLevel);
    EXPECT_EQ(data.preSyncMs, c.expected.preSyncMs);
    EXPECT_EQ(data.postRunMs, c.expected.postRunMs);
    EXPECT_EQ(data.idleSec, c.expected.idleSec);
    EXPECT_EQ(data.randomPostRun, c.expected.randomPostRun);
    EXPECT_EQ(data.syncAfterPostRun, c.expected.syncAfterPostRun);
    EXPECT_EQ(data.messagesEnabled, c.expected.messagesEnabled);
    EXPECT_EQ(data.logTarget, c.expected.logTarget);
    EXPECT_EQ(std::count(data.packageSelected.begin(), data.packageSelected.end(), 1), 3)
        << "only the machine's packages are copied";
  }
}

TEST(PmaxPostRun, RandomTimeIsOneToTwentyNineWholeSeconds) {
  std::set<int32_t> seen;
  for (uint32_t seed = 0; seed < 1000; ++seed) {
    const int32_t ms = RandomPostRunMs(seed);
    // Whole seconds only.
    EXPECT_EQ(ms % 1000, 0);
    seen.insert(ms);
  }
  // A thousand seeds reach every value from 1 s to 29 s.
  EXPECT_EQ(seen.size(), 29u);
  EXPECT_EQ(*seen.begin(), 1000);
  EXPECT_EQ(*seen.rbegin(), 29000);
}

TEST(PmaxPostRun, SeedAddsTheDateToTheSeconds) {
  // 2024-03-05 00:00:10 UTC: 124 years since 1900, month 2 counted from 0, day 5.
  const std::chrono::system_clock::time_point moment{std::chrono::seconds(1709596810)};
  // The broken-down fields are added as stored (years since 1900, month from 0, day of month),
  // plus 1901, to the raw seconds.
  EXPECT_EQ(PostRunSeed(moment), 1709596810u + 124 + 2 + 5 + 1901);
}

}  // namespace
}  // namespace calyra
