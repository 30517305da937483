// Tests of the main window's test sequence against a recording window.
#include "orchestration/WindowedTestRunner.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

#include "RunnerFixture.h"
#include "orchestration/PmaxTest.h"
#include "orchestration/TestWindow.h"
#include "support/FakePlatform.h"

namespace calyra {
namespace {

// The main window as the runner drives it.
struct RecordingWindow final : TestWindow {
  // Each getter returns a field the test sets; each setter records what the runner asked for.
  bool StressCpuChecked() const override { return cpu; }
  bool StressMemoryChecked() const override { return memory; }
  int CpuTestPosition() const override { return cpuPosition; }
  int MemTestPosition() const override { return memPosition; }
  void SetWaitCursor(bool wait) override { waitCursor = wait; }
  void SetTestControls(bool running) override { controlsRunning = running; }
  void ShowTestStatus(const std::string& text) override {
    status = text;
    // statuses keeps every status in order; status holds only the latest.
    statuses.push_back(text);
  }
  void ShowMessage(const std::string& text) override { messages.push_back(text); }
  void StartTestTimer() override { timerRunning = true; }
  void StopTestTimer() override { timerRunning = false; }

  // With these defaults a start runs the CPU test at list position 0 and no memory test.
  bool cpu = true;
  bool memory = false;
  int cpuPosition = 0;
  int memPosition = 0;
  bool waitCursor = false;
  bool controlsRunning = false;
  bool timerRunning = false;
  std::string status;
  std::vector<std::string> statuses;
  std::vector<std::string> messages;
};

struct WindowedFixture : test::RunnerFixture {
  // pmax is built after the base, so the machine and config it takes already exist. On this shape
  // a TDP start makes 8 launches.
  WindowedFixture() : RunnerFixture({2, 2, 2}), pmax(machine, config) {
    // A running memwl.exe with pid 77 gives the stop path something to end by name.
    processes.running = {{77, "memwl.exe"}};
  }

  WindowedTestRunner& Runner() {
    // The runner is made on first use, so fields a test sets before that call are in place when it
    // is built.
    if (!session) {
      LaunchContext recording = Context();
      session = std::make_unique<WindowedTestRunner>(WindowedRunnerServices{
          window, log, config, machine, pmax, processes, [this](int ms) { slept += ms; },
          [] {
            // A fixed clock supplies the START stamp. tm_year counts from 1900 and tm_mon from 0.
            std::tm local{};
            local.tm_year = 126;
            local.tm_mon = 11;
            local.tm_mday = 13;
            local.tm_hour = 8;
            local.tm_min = 5;
            local.tm_sec = 9;
            return local;
          },
          recording.startProcess, [this] { return stopRequested; }});
    }
    return *session;
  }

  RecordingWindow window;
  PmaxTest pmax;
  test::FakeProcessTable processes;
  std::unique_ptr<WindowedTestRunner> session;
  int slept = 0;
  bool stopRequested = false;
};

TEST(WindowedTestRunner, TdpStartLaunchesLogsAndShowsTheRunningState) {
  WindowedFixture f;
  f.Runner().OnStartTest();
  const std::vector<std::string> lines = f.log.Texts();
  // Ten lines: the start line first, the launch outcome last, and eight in between.
  ASSERT_EQ(lines.size(), 1u + 8u + 1u);
  EXPECT_EQ(lines.front(), "TDP Test started.\n");
  EXPECT_EQ(lines.back(), "Test launch OK.\n");
  EXPECT_EQ(f.launches.size(), 8u);
  // The names reach the status once the start is over; the time with the first clock tick.
  EXPECT_EQ(f.window.status,
            "TEST: CPU TDP (near-tdp disabled)  []  START: 2026/12/13 08:05:09  STOP: ");
  // One tick adds a second to the clock shown in brackets.
  f.Runner().OnTimer();
  EXPECT_EQ(
      f.window.status,
      "TEST: CPU TDP (near-tdp disabled)  [0 days, 0:00:01]  START: 2026/12/13 08:05:09  STOP: ");
  EXPECT_TRUE(f.window.controlsRunning);
  EXPECT_TRUE(f.window.timerRunning);
  EXPECT_FALSE(f.window.waitCursor);
  // List position 0 is stored in the configuration as cpuTest 1.
  EXPECT_EQ(f.config.cpuTest, 1);
  EXPECT_EQ(f.Runner().testRunning, 1);

  // While testRunning is 1, a second start adds no launch.
  f.Runner().OnStartTest();
  EXPECT_EQ(f.launches.size(), 8u) << "a running test ignores another start";
}

// A child that has already ended with status 3.
class EndedLauncher final : public ProcessLauncher {
 public:
  LaunchResult Launch(const std::string&, const ChildEnvironment&, bool,
                      LaunchedProcess& launched) override {
    // Every launch reports pid 5 as started, and HasEnded always reports an end with status 3, so
    // every check finds the child gone.
    launched.processId = 5;
    return LaunchResult::kStarted;
  }
  void Release(int) override {}
  void Terminate(int) override {}
  void Terminate(const std::vector<int>&) override {}
  bool HasEnded(int, std::string& cause) override {
    cause = "exit status 3";
    return true;
  }
};

TEST(WindowedTestRunner, AWorkloadThatEndsDuringTheRunIsReportedOnceInRed) {
  WindowedFixture f;
  f.Runner().OnStartTest();
  EndedLauncher launcher;
  // CPU 1 and core 4 show up as "CPU:01 CORE:04" in the report.
  auto ended = std::make_unique<CProcessMgrCLY>(1, 4, launcher);
  ASSERT_TRUE(ended->Launch("corewl1.exe"));
  // Added to the runner's own workloads, so OnTimer checks it.
  f.Runner().workloads.push_back(std::move(ended));
  const size_t before = f.log.lines.size();
  f.Runner().OnTimer();
  // Two ticks but only one line, because an ended workload is reported only once.
  f.Runner().OnTimer();
  ASSERT_EQ(f.log.lines.size(), before + 1);
  EXPECT_EQ(f.log.lines.back().text,
            "Workload ended unexpectedly: CPU:01 CORE:04 LP:00, exit status 3\n");
  EXPECT_EQ(f.log.lines.back().color, LogColor::kRed);
  EXPECT_EQ(f.Runner().testRunning, 1) << "the run goes on";
}

TEST(WindowedTestRunner, CpuAndMemoryNamesJoinInTheStatus) {
  WindowedFixture f;
  f.window.cpuPosition = 1;
  f.window.memory = true;
  f.window.memPosition = 2;
  // Package 0's core power level of 80 is what appears in the CPU test name.
  f.config.packages[0].corePowerLevel = 80;
  f.Runner().nearTdpEnabled = 1;
  f.Runner().OnStartTest();
  EXPECT_EQ(f.Runner().cpuTestName, "CPU Core PwrLvl 80%");
  EXPECT_EQ(f.Runner().memTestName, ", MEM Read/Write");
  const std::vector<std::string> lines = f.log.Texts();
  EXPECT_EQ(lines[0], "Core Power Level Level Test started.\n");
  EXPECT_NE(std::find(lines.begin(), lines.end(), "Memory Read/Write Test started.\n"),
            lines.end());
  // Eight CPU launches plus four memory launches.
  EXPECT_EQ(f.launches.size(), 8u + 4u);
}

TEST(WindowedTestRunner, AStopRequestEndsTheNearTdpRampBeforeItsNextStep) {
  for (const bool stop : {false, true}) {
    WindowedFixture f;
    // With a stop already requested, the ramp sleeps one 200 ms sample, sees the request and ends
    // without its power report.
    f.stopRequested = stop;
    f.Runner().nearTdpEnabled = 1;
    f.Runner().OnStartTest();
    const std::vector<std::string> lines = f.log.Texts();
    const bool reported = std::any_of(lines.begin(), lines.end(), [](const std::string& line) {
      return line.find("Power =") != std::string::npos;
    });
    EXPECT_EQ(reported, !stop) << "the ramp reports only when it ran to its end";
    if (stop) {
      EXPECT_EQ(f.slept, 200) << "one sample interval, then the ramp ends";
    }
  }
}

TEST(WindowedTestRunner, TheStatusSaysWhichPackageAndRampStepTheStartIsAt) {
  WindowedFixture f;
  f.window.memory = true;
  f.Runner().nearTdpEnabled = 1;
  f.Runner().OnStartTest();
  const std::vector<std::string>& s = f.window.statuses;
  ASSERT_GE(s.size(), 6u);
  // The first status comes before any test names are set, so TEST is empty.
  EXPECT_EQ(s[0], "TEST:   []  START: 2026/12/13 08:05:09  STOP: ");
  EXPECT_EQ(s[1], "Starting CPU test: package 1 of 2");
  EXPECT_EQ(s[2], "Starting CPU test: package 2 of 2");
  EXPECT_EQ(s[3], "Near-TDP ramp: package 1 of 2, step 2");
  EXPECT_EQ(s[4], "Near-TDP ramp: package 1 of 2, step 4");
  EXPECT_NE(std::find(s.begin(), s.end(), "Near-TDP ramp: package 2 of 2, step 2"), s.end());
  // Memory starts follow every CPU start and ramp step; the final status then shows both names.
  EXPECT_EQ(s[s.size() - 3], "Starting memory test: package 1 of 2");
  EXPECT_EQ(s[s.size() - 2], "Starting memory test: package 2 of 2");
  EXPECT_EQ(s.back(),
            "TEST: CPU TDP (near-tdp enabled), MEM Read  []  START: 2026/12/13 08:05:09  STOP: ");
}

TEST(WindowedTestRunner, AStopAfterAnyNearTdpSwitchingGivesBackOnlyWhatARampWrote) {
  struct Case {
    const char* name;
    int onAtStart;
    int onAtStop;
    bool rampWrites;
  };
  for (const Case& c : {Case{"on throughout", 1, 1, true}, Case{"switched off after", 1, 0, true},
                        Case{"switched on after", 0, 1, false}, Case{"off", 0, 0, false}}) {
    SCOPED_TRACE(c.name);
    WindowedFixture f;
    f.Runner().nearTdpEnabled = c.onAtStart;
    f.Runner().OnStartTest();
    f.Runner().nearTdpEnabled = c.onAtStop;
    // Clearing the log makes lines[0] the first line the stop writes.
    f.log.lines.clear();
    f.Runner().OnStopTest();
    const std::vector<std::string> lines = f.log.Texts();
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines[0].rfind("CPU #0: OC = 200 (mv) reset to 0 (mv)", 0) == 0, c.rampWrites)
        << lines[0];
    // The offsets are empty after every stop, whatever the switch did.
    EXPECT_TRUE(f.Runner().nearTdpOffsets.Empty());
  }
}

TEST(WindowedTestRunner, NothingSelectedStopsAndSaysSo) {
  WindowedFixture f;
  f.window.cpu = false;
  // With nothing checked, the start goes through the stop path: blue stop lines, pid 77 ended by
  // name, and 1000 ms of waits in total.
  f.Runner().OnStartTest();
  EXPECT_EQ(f.window.messages, (std::vector<std::string>{"Nothing selected to run."}));
  EXPECT_EQ(f.Runner().testRunning, 0);
  EXPECT_FALSE(f.window.controlsRunning);
  EXPECT_FALSE(f.window.timerRunning);
  EXPECT_EQ(f.log.Texts(),
            (std::vector<std::string>{"Stopping test... please wait!\n", "...done.\n"}));
  EXPECT_EQ(f.log.lines[0].color, LogColor::kBlue);
  EXPECT_EQ(f.processes.terminated, (std::vector<int>{77})) << "leftovers ended by name";
  EXPECT_EQ(f.slept, 1000);
}

TEST(WindowedTestRunner, ALaunchFailureStopsTheWholeTest) {
  WindowedFixture f;
  // The first launch fails with ENOENT, the fixture's failCause.
  f.failAt = 0;
  f.window.memory = true;
  f.Runner().OnStartTest();
  EXPECT_EQ(f.Runner().testRunning, 0);
  const std::vector<std::string> lines = f.log.Texts();
  EXPECT_NE(std::find(lines.begin(), lines.end(), "Test launch FAILED.\n"), lines.end());
  EXPECT_EQ(std::find(lines.begin(), lines.end(), "Memory Read Test started.\n"), lines.end())
      << "the memory part is not started";
  // After a failed start the status ends with the fixed clock's 19-character stamp.
  EXPECT_EQ(f.window.status.substr(f.window.status.size() - 19), "2026/12/13 08:05:09");
}

TEST(WindowedTestRunner, AnInvalidTestCountsAsLaunched) {
  WindowedFixture f;
  // Position 6 selects no valid CPU test. The runner logs a red error but still counts the test as
  // running and shows no message.
  f.window.cpuPosition = 6;
  f.Runner().OnStartTest();
  EXPECT_EQ(f.log.lines[0].text, "Error: Invalid CPU Test.\n");
  EXPECT_EQ(f.log.lines[0].color, LogColor::kRed);
  EXPECT_EQ(f.Runner().testRunning, 1);
  EXPECT_TRUE(f.window.messages.empty());
}

TEST(WindowedTestRunner, ALimitedClockCountsDownAndStopsOnTheLastTick) {
  WindowedFixture f;
  f.config.loopUntilStopped = 0;
  // Two minutes make 120 s. After the first tick 119 s remain, shown as 0:01:59.
  f.config.runMinutes = 2;
  f.Runner().OnStartTest();
  f.Runner().OnTimer();
  EXPECT_EQ(f.Runner().timeText, "0 days, 0:01:59");
  for (int tick = 2; tick < 120; ++tick) f.Runner().OnTimer();
  EXPECT_EQ(f.Runner().timeText, "0 days, 0:00:01");
  EXPECT_EQ(f.Runner().testRunning, 1);
  // Tick 120 uses up the last second and stops the run.
  f.Runner().OnTimer();
  EXPECT_EQ(f.Runner().testRunning, 0);
}

TEST(WindowedTestRunner, AnUnlimitedClockCountsUpThroughDays) {
  WindowedFixture f;
  f.Runner().OnStartTest();
  // One second short of 1 day, 1 hour, 1 minute and 1 second (90061 s), so the next tick shows
  // exactly that.
  f.Runner().clockSeconds = 86400 + 3600 + 61 - 1;
  f.Runner().OnTimer();
  EXPECT_EQ(f.Runner().timeText, "1 days, 1:01:01");
  EXPECT_EQ(
      f.window.status,
      "TEST: CPU TDP (near-tdp disabled)  [1 days, 1:01:01]  START: 2026/12/13 08:05:09  STOP: ");
}

// The start used to report only "Test launch FAILED." without what failed.
TEST(WindowedTestRunner, AMaximumPowerStartWithoutItsPipeDirectorySaysWhyInRed) {
  const std::string tmpdir =
      (std::filesystem::temp_directory_path() / "calyra-no-such-folder").string();
  const char* saved = std::getenv("TMPDIR");
  const std::string savedValue = saved != nullptr ? saved : "";
  // TMPDIR points at a folder that does not exist, so the pipe directory under it cannot be made.
  setenv("TMPDIR", tmpdir.c_str(), 1);
  WindowedFixture f;
  // Position 3 starts the maximum-power test, whose start opens the pipes.
  f.window.cpuPosition = 3;
  f.Runner().OnStartTest();
  // TMPDIR is restored right after the start so later tests see the old value.
  if (saved != nullptr) {
    setenv("TMPDIR", savedValue.c_str(), 1);
  } else {
    unsetenv("TMPDIR");
  }
  ASSERT_GE(f.log.lines.size(), 3u);
  EXPECT_EQ(f.log.lines[0].text, "PMAX Test started.\n");
  // The error names the directory template and the text for ENOENT.
  EXPECT_EQ(f.log.lines[1].text, "Error creating pipe directory: " + tmpdir +
                                     "/calyra-XXXXXX: No such file or directory\n");
  EXPECT_EQ(f.log.lines[1].color, LogColor::kRed);
  EXPECT_EQ(f.log.lines[2].text, "Test launch FAILED.\n");
  EXPECT_EQ(f.Runner().testRunning, 0);
}

}  // namespace
}  // namespace calyra
