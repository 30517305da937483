// Tests of the console run loop: clock lines, stops, log failures and runs without their load.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>

#include "RunFixture.h"
#include "cli/RunText.h"

namespace calyra {
namespace {

using test::RunFixture;

// Printed after the start line. The no-test case expects it just before the "No tests selected"
// line.
constexpr const char* kPressCtrlC = "\nPress <Ctrl-C> to stop test...\n\n";

// Counts matches of part, including overlapping ones, because each search starts one past the last
// match. For example, "aaa" holds "aa" twice.
size_t Count(const std::string& text, const std::string& part) {
  size_t count = 0;
  for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++count;
  return count;
}

// Reads the whole file as bytes, so line endings are counted exactly as written.
std::string ReadFile(const std::string& path) {
  std::ifstream file(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(file), {});
}

// The output is compared whole. The fixture's 12:30:05 prints as "0:30:05 PM". Nothing is paused
// or launched.
TEST(RunCommandLine, WithNoTestSelectedItSaysSoAndStartsNothing) {
  RunFixture f;
  f.settings.cpuTest = cpu_test::kNone;
  f.settings.memTest = mem_test::kNone;
  auto session = f.Session();
  RunCommandLine(*session);
  ShutdownCommandLine(*session);
  EXPECT_EQ(f.out.str(), SettingsBlock(f.settings) + "Test Started: 7/04/2016 0:30:05 PM\n" +
                             kPressCtrlC + "No tests selected. Exited!\n");
  EXPECT_TRUE(f.pauses.empty());
  EXPECT_TRUE(f.Launches().empty());
}

// A run time of N prints N+1 clock lines counting down to zero. Here that is 2, 1 and 0.
TEST(RunCommandLine, ARunTimeOfTwoCountsDownThreeLinesThenStops) {
  RunFixture f;
  f.settings.runTimeSec = 2;
  f.settings.memTest = mem_test::kReadWrite;
  // Pauses pass at once here, so let the test threads finish launching before the clock runs
  // out: four TDP workloads and one memory workload per core.
  f.onPause = [&](size_t count) {
    // The second pause is the memory thread's. It waits up to 1000 × 10 ms for all six launches:
    // four corewl and two memwl.
    for (int wait = 0; count == 2 && f.Launches().size() < 6 && wait < 1000; ++wait) {
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
  };
  auto session = f.Session();
  RunCommandLine(*session);

  const std::string out = f.out.str();
  const std::string clock =
      "Time Elapsed: 0:00:02 \rTime Elapsed: 0:00:01 \rTime Elapsed: 0:00:00 \r";
  const std::string stopped = "\n\nTest Stopped: 7/04/2016 0:30:05 PM\n";
  ASSERT_NE(out.find(clock + stopped), std::string::npos) << out;
  // The output must end exactly with the stopped line, with nothing printed after it.
  EXPECT_EQ(out.size(), out.find(clock) + clock.size() + stopped.size()) << "stopped line is last";
  EXPECT_EQ(Count(out, "Time Elapsed"), 3u);
  EXPECT_NE(out.find("TDP Test started.\n"), std::string::npos);
  EXPECT_NE(out.find("Memory Read/Write Test started.\n"), std::string::npos);
  // CPU thread, memory thread, the wait before the clock, three ticks.
  EXPECT_EQ(f.pauses, (std::vector<int>{2000, 5000, 3000, 1000, 1000, 1000}));
  const std::vector<std::string> launched = f.Launches();
  // Launches are told apart by the start of their command line.
  EXPECT_EQ(std::count_if(launched.begin(), launched.end(),
                          [](const std::string& l) { return l.starts_with("corewl"); }),
            4);
  EXPECT_EQ(std::count_if(launched.begin(), launched.end(),
                          [](const std::string& l) { return l.starts_with("memwl.exe"); }),
            2);
}

// With the fixture's default run time, the clock counts up from zero until something stops it.
TEST(RunCommandLine, RunTimeZeroCountsUpUntilAStopSignalAndSkipsTheStoppedLine) {
  RunFixture f;
  auto session = f.Session();
  // The signal comes during the fourth tick (pauses: CPU start, pre-clock wait, ticks). Pauses
  // pass at once here, so the CPU thread finishes launching before the clock starts, as the
  // real pause lets it.
  f.onPause = [&](size_t count) {
    // The first pause is the CPU thread's start. It waits until the four TDP launches are
    // recorded.
    for (int wait = 0; count == 1 && f.Launches().size() < 4 && wait < 1000; ++wait) {
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    // The interrupt arrives during the fifth pause, after the clock lines for 0, 1 and 2 have been
    // printed. The run then prints the Ctrl-C line instead of the stopped line.
    if (count == 5) InterruptCommandLine(*session);
  };
  RunCommandLine(*session);
  ShutdownCommandLine(*session);
  const std::string out = f.out.str();
  EXPECT_NE(out.find("Time Elapsed: 0:00:00 \rTime Elapsed: 0:00:01 \rTime Elapsed: 0:00:02 \r"
                     "\n\nCtrl-C pressed. Exiting...\n"),
            std::string::npos)
      << out;
  EXPECT_EQ(out.find("Test Stopped"), std::string::npos);
  // The interrupted state is still reported after the shutdown.
  EXPECT_TRUE(session->Interrupted());
}

TEST(RunCommandLine, ALogFileThatCannotBeCreatedIsReportedAndTheRunGoesOn) {
  RunFixture f;
  f.settings.runTimeSec = 1;
  // The empty last element ends the path with a separator. The log file name is appended straight
  // to it and built from the fixture's time in 24-hour form: 20160704_123005.
  f.settings.logPath =
      (std::filesystem::temp_directory_path() / "calyra-no-such-folder" / "").string();
  auto session = f.Session();
  RunCommandLine(*session);
  const std::string out = f.out.str();
  EXPECT_NE(out.find("Error creating log file: " + f.settings.logPath +
                     "20160704_123005_CLY-CPU.csv: No such file or directory\n"),
            std::string::npos)
      << out;
  // A run time of 1 gives two clock lines, 1 and 0, so the log failure does not cut the run short.
  EXPECT_EQ(Count(out, "Time Elapsed"), 2u);
  EXPECT_NE(out.find("Test Stopped"), std::string::npos);
}

// A short run on many packages used to leave header-only files behind and end with status 0.
TEST(RunCommandLine, ALoggedRunThatEndsBeforeItsFirstRowSaysSoAndFails) {
  // The same run is tried too short and long enough. Only the short one should report headers-only
  // logs.
  for (const bool lastsPastTheFirstRow : {false, true}) {
    SCOPED_TRACE(lastsPastTheFirstRow ? "long enough" : "too short");
    // A shape with two packages.
    RunFixture f({2, 2, 2});
    f.settings.runTimeSec = 1;
    f.settings.logPath =
        (std::filesystem::temp_directory_path() / "calyra-log-without-rows-test" / "").string();
    std::filesystem::remove_all(f.settings.logPath);
    std::filesystem::create_directories(f.settings.logPath);
    // The run loop's pauses pass at once unless they wait for real here; the log thread's do.
    if (lastsPastTheFirstRow) {
      // Each run-loop pause waits 900 ms for real. This gives the log thread, whose pauses are
      // always real, time to write a first row.
      f.onPause = [](size_t) { std::this_thread::sleep_for(std::chrono::milliseconds(900)); };
    }
    auto session = f.Session();
    RunCommandLine(*session);
    // Returns true exactly when it printed the headers-only line, which must then end the output.
    EXPECT_EQ(ReportLogWithoutRows(*session), !lastsPastTheFirstRow);
    const std::string out = f.out.str();
    const std::string said =
        "The run ended before its first log row: the log files hold only their headers.\n";
    EXPECT_EQ(out.ends_with(said), !lastsPastTheFirstRow) << out;
    const std::string cpuLog = ReadFile(f.settings.logPath + "20160704_123005_CLY-CPU.csv");
    // A header alone is one newline, so more than one means at least one data row was written.
    EXPECT_EQ(Count(cpuLog, "\n") > 1, lastsPastTheFirstRow) << cpuLog;
    std::filesystem::remove_all(f.settings.logPath);
  }
}

// Such runs used to count their clock down with nothing running and end with status 0.
TEST(RunCommandLine, ARunWithoutAnyWorkloadSaysWhySkipsTheClockAndFails) {
  struct Case {
    const char* what;
    uint32_t cpuTest;
    uint32_t memTest;
    uint64_t cpuMask;
    uint64_t memMask;
    bool launchesFail;
    const char* said;
  };
  // The first two cases select a test whose package mask is 0. The third makes every launch fail
  // as at the process limit.
  const Case cases[] = {
      {"-cpu 0", cpu_test::kTdp, mem_test::kNone, 0, ~0ull, false,
       "Nothing selected to run for the CPU test.\nNo workload started. Exited!\n"},
      {"-mem 0 with no CPU test", cpu_test::kNone, mem_test::kRead, ~0ull, 0, false,
       "Nothing selected to run for the memory test.\nNo workload started. Exited!\n"},
      {"every launch fails", cpu_test::kCoreAvx, mem_test::kWrite, ~0ull, ~0ull, true,
       "No workload started. Exited!\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    RunFixture f;
    f.settings.cpuTest = c.cpuTest;
    f.settings.memTest = c.memTest;
    f.settings.cpuPackageMask = c.cpuMask;
    f.settings.memPackageMask = c.memMask;
    f.settings.runTimeSec = 5;
    f.settings.logPath =
        (std::filesystem::temp_directory_path() / "calyra-no-load-test" / "").string();
    std::filesystem::remove_all(f.settings.logPath);
    std::filesystem::create_directories(f.settings.logPath);
    // Every launch fails, and startProcess leaves errno at EAGAIN.
    if (c.launchesFail) f.fails = [](const std::string&) { return true; };
    auto session = f.Session();
    RunCommandLine(*session);
    ShutdownCommandLine(*session);
    const std::string out = f.out.str();
    EXPECT_TRUE(out.ends_with(c.said)) << out;
    if (c.launchesFail) {
      EXPECT_NE(out.find("StartProcess() failed.\n"), std::string::npos);
      EXPECT_NE(out.find("the process limit is reached"), std::string::npos);
    }
    EXPECT_EQ(out.find("Time Elapsed"), std::string::npos) << "no countdown";
    EXPECT_EQ(out.find("Test Stopped"), std::string::npos);
    // No log file is created for a run that started nothing.
    EXPECT_TRUE(std::filesystem::is_empty(f.settings.logPath)) << "no log of nothing";
    // The run counts as failed. The reason was already printed, so ReportLoadLost adds no output.
    EXPECT_TRUE(ReportLoadLost(*session)) << "the run fails";
    EXPECT_TRUE(f.out.str().ends_with(c.said)) << "nothing more is said";
    std::filesystem::remove_all(f.settings.logPath);
  }
}

TEST(RunCommandLine, ARunThatLostPartOfItsLoadRunsOnThenCountsTheLossAndFails) {
  RunFixture f;
  f.settings.runTimeSec = 1;
  f.settings.memTest = mem_test::kRead;
  // The memory workloads hit the process limit; the four TDP workloads run.
  f.fails = [](const std::string& line) { return line.starts_with("memwl.exe"); };
  auto session = f.Session();
  RunCommandLine(*session);
  ShutdownCommandLine(*session);
  const std::string stopped = "\n\nTest Stopped: 7/04/2016 0:30:05 PM\n";
  const std::string lost = "Test ran without its full load: 1 workload launch failed.\n";
  EXPECT_EQ(Count(f.out.str(), "Time Elapsed"), 2u) << "the run goes on with what started";
  EXPECT_TRUE(ReportLoadLost(*session));
  EXPECT_TRUE(f.out.str().ends_with(stopped + lost)) << f.out.str();

  // A second run with the whole load, as the baseline.
  RunFixture whole;
  whole.settings.runTimeSec = 1;
  auto complete = whole.Session();
  RunCommandLine(*complete);
  ShutdownCommandLine(*complete);
  // With nothing lost, ReportLoadLost returns false and prints nothing after the stopped line.
  EXPECT_FALSE(ReportLoadLost(*complete)) << "a run with its whole load succeeds";
  EXPECT_TRUE(whole.out.str().ends_with(stopped));
}

// A maximum-power test whose cycles cannot run used to leave the run counting with no load.
TEST(RunCommandLine, AMaximumPowerTestThatCannotRunEndsTheRunWhichFails) {
  struct Case {
    const char* what;
    bool launches;
    std::vector<std::string> said;  // in this order
    std::string end;
  };
  const Case cases[] = {
      {"no workload starts",
       false,
       {"StartProcess() failed.\n", "Pmax Test stopped: no workload could be started.\n"},
       "No workload started. Exited!\n"},
      {"its pipe directory goes before the spike",
       true,
       {"PMAX Spike set-up failed: ", "Pmax Test stopped: the spike could not be set up.\n",
        "Test Stopped: "},
       "Test ran without its full load: the maximum-power test stopped.\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    RunFixture f;
    f.settings.cpuTest = cpu_test::kPmax;
    // Long enough for the test's own thread to give up well before the clock runs out.
    f.settings.runTimeSec = 300;
    // Stands in for the maximum-power launch. It deletes every path named in the workload
    // environment, sets errno to EAGAIN and reports the case's launch result.
    f.startPmax = [&c](WorkloadList&, uint32_t, uint32_t, const std::string&, LogTarget*, bool,
                       bool, const WorkloadEnvironment& environment) {
      // Counted as started, though nothing runs; the pipes cannot be made without the folder.
      for (const auto& [name, value] : environment) std::filesystem::remove_all(value);
      errno = EAGAIN;
      return c.launches;
    };
    // The clock runs until the test's own thread has given up.
    f.onPause = [](size_t) { std::this_thread::sleep_for(std::chrono::milliseconds(10)); };
    auto session = f.Session();
    RunCommandLine(*session);
    ShutdownCommandLine(*session);
    EXPECT_TRUE(ReportLoadLost(*session));
    const std::string out = f.out.str();
    // Each search starts where the previous line was found, so the lines must appear in the listed
    // order.
    size_t at = 0;
    for (const std::string& line : c.said) {
      at = out.find(line, at);
      ASSERT_NE(at, std::string::npos) << line << " in\n" << out;
    }
    EXPECT_TRUE(out.ends_with(c.end)) << out;
  }
}

// Reset(2) gives two packages, so each test prints one thread-mask line per package. Masks print
// as lowercase hex after "0x".
TEST(RunCommandLine, TheSettingsBlockShowsEveryPackagesMasksAndTheLogOnlyWhenSet) {
  CommandLineSettings settings;
  settings.Reset(2);
  settings.cpuTest = cpu_test::kCorePowerLevel;
  settings.corePowerLevel = 80;
  settings.cpuPackageMask = 0x1;
  // Only package 1's CPU thread mask changes, so only the second CPU thread-mask line reads 0xf0.
  settings.cpuThreadMasks[1] = 0xF0;
  settings.runTimeSec = 30;
  settings.logPath = "/var/log/cly/";
  settings.logLevel = 2;
  EXPECT_EQ(SettingsBlock(settings),
            "Current settings:\n"
            "       CPU Test Selected = 2\n"
            "       MEM Test Selected = 0\n"
            "                CPU Mask = 0x1\n"
            "    CPU Core/Thread Mask = 0xffffffffffffffff\n"
            "    CPU Core/Thread Mask = 0xf0\n"
            "                MEM Mask = 0xffffffffffffffff\n"
            "    MEM Core/Thread Mask = 0xffffffffffffffff\n"
            "    MEM Core/Thread Mask = 0xffffffffffffffff\n"
            "              Core Power = 80\n"
            "            Memory Power = 100\n"
            "  Memory Read/Write Type = 2\n"
            "        Memory Data Type = 2\n"
            "            Pmax Version = 1\n"
            "                Run Time = 30 (sec)\n"
            "                Log Path = /var/log/cly/\n"
            "               Log Level = 2\n"
            "\n");
  settings.cpuTest = cpu_test::kTdp;
  settings.logPath.clear();
  const std::string block = SettingsBlock(settings);
  // A TDP test shows the core power as fixed instead of the level.
  EXPECT_NE(block.find("              Core Power = <Fixed>\n"), std::string::npos);
  // With an empty log path, both the path and level lines are left out.
  EXPECT_EQ(block.find("Log"), std::string::npos);
}

// The hour shows as the hour modulo 12, so both 0 and 12 print as 0, with AM before 12 and PM from
// 12. The month is not zero-padded; the day is.
TEST(RunText, StartLineUsesTheTwelveHourClockWithZeroAtNoonAndMidnight) {
  struct Case {
    int hour;
    const char* expected;
  };
  const Case cases[] = {
      {0, "Test Started: 1/02/2024 0:07:09 AM\n"},   {11, "Test Started: 1/02/2024 11:07:09 AM\n"},
      {12, "Test Started: 1/02/2024 0:07:09 PM\n"},  {13, "Test Started: 1/02/2024 1:07:09 PM\n"},
      {23, "Test Started: 1/02/2024 11:07:09 PM\n"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(TwelveHourLine("Test Started", LocalTime{2024, 1, 2, c.hour, 7, 9}), c.expected);
  }
}

// Hours wrap modulo 24: 90061 s is 86400 + 3661, which gives 1:01:01. The trailing space and
// carriage return let the next clock line overwrite this one.
TEST(RunText, ClockHoursWrapAfterADay) {
  EXPECT_EQ(ClockLine(0), "Time Elapsed: 0:00:00 \r");
  EXPECT_EQ(ClockLine(3661), "Time Elapsed: 1:01:01 \r");
  EXPECT_EQ(ClockLine(86399), "Time Elapsed: 23:59:59 \r");
  EXPECT_EQ(ClockLine(86400), "Time Elapsed: 0:00:00 \r");
  EXPECT_EQ(ClockLine(90061), "Time Elapsed: 1:01:01 \r");
}

// A test number with no name gives an empty line instead of a placeholder.
TEST(RunText, StartedLinesNameEachTestAndNothingElse) {
  EXPECT_EQ(CpuTestStartedLine(cpu_test::kCorePowerLevel), "Core Power Level Test started.\n");
  EXPECT_EQ(CpuTestStartedLine(cpu_test::kPmaxApp), "PMAX.App Test started.\n");
  EXPECT_EQ(CpuTestStartedLine(6), "");
  EXPECT_EQ(MemTestStartedLine(mem_test::kWrite), "Memory Write Test started.\n");
  EXPECT_EQ(MemTestStartedLine(4), "");
}

}  // namespace
}  // namespace calyra
