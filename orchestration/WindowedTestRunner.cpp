// The main window's test sequence: start and stop of each part, the clock and status text.
#include "orchestration/WindowedTestRunner.h"

#include "orchestration/CProcessMgrCLY.h"
#include "orchestration/LeftoverWorkloads.h"
#include "orchestration/LogTarget.h"
#include "orchestration/MemoryTestRunner.h"
#include "orchestration/PmaxTest.h"
#include "orchestration/TestConfiguration.h"
#include "orchestration/TestWindow.h"
#include "orchestration/TextFormat.h"

namespace calyra {

namespace {

// The wait StopTest makes through services_.sleep before it ends leftover workload processes,
// whether or not a test was running.
constexpr int kStopSettleMs = 1000;
constexpr int64_t kSecondsPerMinute = 60;
constexpr int64_t kSecondsPerHour = 3600;
constexpr int64_t kSecondsPerDay = 86400;

// Pairs the log line written when a part starts with the format of that part's name in the status
// text. Memory tests use it too.
struct CpuTestText {
  const char* logLine;
  const char* name;
};

// Log line and status name of CPU tests 1 to 5; the TDP name is completed with the near-TDP state
// and the power-level name with package 0's level.
constexpr CpuTestText kCpuTestTexts[] = {
    {"TDP Test started.\n", "CPU TDP (near-tdp %s)"},
    {"Core Power Level Level Test started.\n", "CPU Core PwrLvl %d%%"},
    {"Core AVX Test started.\n", "CPU CoreAVX"},
    {"PMAX Test started.\n", "CPU PMAX"},
    {"PMAX.App Test started.\n", "CPU PMAX.App"},
};

// Indexed by memory test number minus 1: Read, Write, Read/Write.
constexpr CpuTestText kMemTestTexts[] = {
    {"Memory Read Test started.\n", "MEM Read"},
    {"Memory Write Test started.\n", "MEM Write"},
    {"Memory Read/Write Test started.\n", "MEM Read/Write"},
};

// These two tests start and stop through services_.pmax, not through per-processor workloads.
bool IsMaximumPowerTest(int test) {
  return test == static_cast<int>(cpu_test::kPmax) || test == static_cast<int>(cpu_test::kPmaxApp);
}

}  // namespace

WindowedTestRunner::WindowedTestRunner(WindowedRunnerServices runnerServices)
    : packageCount(static_cast<int>(runnerServices.machine.size())),
      services_(std::move(runnerServices)) {}

WindowedTestRunner::~WindowedTestRunner() = default;

LaunchContext WindowedTestRunner::MakeLaunchContext(const char* kind) {
  // The context shares the runner's workload list, so StopTest and OnTimer see every workload the
  // launch started.
  LaunchContext context{services_.machine, workloads, services_.log, {}, services_.startProcess};
  // Packages are shown counting from 1, e.g. "Starting CPU test: package 1 of 2".
  context.packageStarting = [this, kind](uint32_t package) {
    services_.window.ShowTestStatus(
        FormatText("Starting %s test: package %u of %d", kind, package + 1, packageCount));
  };
  // The ramp hook is set only when the switch is on at launch; otherwise context.nearTdp stays
  // empty.
  if (nearTdpEnabled) {
    context.nearTdp = [this] {
      // The selection is read when the hook runs, not when the context is built, with one flag per
      // configured package in package order.
      std::vector<bool> selected;
      for (const PackageTestSelection& package : services_.config.packages) {
        selected.push_back(package.cpuSelected != 0);
      }
      const NearTdpHooks hooks{
          services_.stopRequested, [this](uint32_t package, int step) {
            services_.window.ShowTestStatus(FormatText("Near-TDP ramp: package %u of %d, step %d",
                                                       package + 1, packageCount, step));
          }};
      // The ramp records what it writes in nearTdpOffsets, and StopTest takes that back.
      NearTdpRamp(services_.machine, selected, kWindowedNearTdp, services_.log, services_.sleep,
                  nearTdpOffsets, hooks);
    };
  }
  return context;
}

void WindowedTestRunner::LogLaunchResult(int result) {
  // Only failed and started launches are logged; a part with nothing selected writes no line.
  if (result == kLaunchFailed) services_.log.AddLine("Test launch FAILED.\n", LogColor::kRed);
  if (result == kLaunchStarted) services_.log.AddLine("Test launch OK.\n");
}

void WindowedTestRunner::OnStartTest() {
  // A second Start while a test runs is ignored.
  if (testRunning) return;
  services_.window.SetWaitCursor(true);
  // Run state is set before either part launches, so the controls lock and the start stamp is
  // taken first.
  SetRunState(true);
  // List positions count from 0 and test numbers from 1, so position 0 is TDP or Read.
  cpuTestKind = services_.window.CpuTestPosition() + 1;
  memTestKind = services_.window.MemTestPosition() + 1;
  services_.window.StartTestTimer();
  // Both counters start at the configured length. When the test loops this is 0 and OnTimer counts
  // up.
  totalSeconds = clockSeconds = services_.config.runSeconds();
  cpuTestName.clear();
  memTestName.clear();
  // The CPU part starts first because its name decides whether the memory name needs a ", "
  // separator.
  const int cpuResult = StartCpuPart();
  if (cpuResult == kLaunchFailed) {
    // A failed launch stops whatever already started. StopTest also clears the wait cursor, so
    // returning here skips nothing needed.
    StopTest();
    return;
  }
  const int memResult = StartMemoryPart();
  if (memResult == kLaunchFailed) {
    StopTest();
    return;
  }
  // Reached only when neither stress checkbox is ticked.
  if (cpuResult == kLaunchNothingSelected && memResult == kLaunchNothingSelected) {
    StopTest();
    services_.window.ShowMessage("Nothing selected to run.");
  } else {
    // The start's progress gives way to the test status, which the clock updates from now on.
    UpdateStatusText();
  }
  services_.window.SetWaitCursor(false);
}

int WindowedTestRunner::StartCpuPart() {
  if (!services_.window.StressCpuChecked()) return kLaunchNothingSelected;
  const int test = cpuTestKind;
  if (test < static_cast<int>(cpu_test::kTdp) || test > static_cast<int>(cpu_test::kPmaxApp)) {
    services_.log.AddLine("Error: Invalid CPU Test.\n", LogColor::kRed);
    return kLaunchStarted;
  }
  // The table index is test - 1, which the range check above keeps within 0 to 4.
  const CpuTestText& text = kCpuTestTexts[test - 1];
  if (test == static_cast<int>(cpu_test::kTdp)) {
    cpuTestName = FormatText(text.name, nearTdpEnabled ? "enabled" : "disabled");
  } else if (test == static_cast<int>(cpu_test::kCorePowerLevel)) {
    const uint32_t level =
        services_.config.packages.empty() ? 100 : services_.config.packages[0].corePowerLevel;
    cpuTestName = FormatText(text.name, static_cast<int>(level));
  } else {
    cpuTestName = text.name;
  }
  services_.log.AddLine(text.logLine);
  // The chosen test number is stored in the configuration before the launch.
  services_.config.cpuTest = test;
  const int result = IsMaximumPowerTest(test)
                         ? StartPmaxTest(services_.pmax, services_.log)
                         : StartCpuWorkloads(static_cast<uint32_t>(test), services_.config,
                                             MakeLaunchContext("CPU"));
  LogLaunchResult(result);
  return result;
}

int WindowedTestRunner::StartMemoryPart() {
  if (!services_.window.StressMemoryChecked()) return kLaunchNothingSelected;
  // With both parts the status reads, e.g., "CPU CoreAVX, MEM Read".
  if (!cpuTestName.empty()) memTestName = ", ";
  const int test = memTestKind;
  if (test < static_cast<int>(mem_test::kRead) || test > static_cast<int>(mem_test::kReadWrite)) {
    services_.log.AddLine("Error: Invalid MEM Test.\n", LogColor::kRed);
    return kLaunchStarted;
  }
  // Indexed by test - 1, within 0 to 2 after the range check.
  const CpuTestText& text = kMemTestTexts[test - 1];
  memTestName += text.name;
  services_.log.AddLine(text.logLine);
  const int result =
      StartMemWorkloads(static_cast<uint32_t>(test), services_.config, MakeLaunchContext("memory"));
  LogLaunchResult(result);
  return result;
}

void WindowedTestRunner::OnStopTest() { StopTest(); }

void WindowedTestRunner::StopTest() {
  // Whatever the switch says now: it may have been turned off after the ramp wrote.
  if (!nearTdpOffsets.Empty()) {
    NearTdpReset(services_.machine, nearTdpOffsets, services_.sleep, services_.log);
  }
  if (testRunning) {
    services_.window.SetWaitCursor(true);
    services_.log.AddLine("Stopping test... please wait!\n", LogColor::kBlue);
    services_.window.StopTestTimer();
    // cpuTestKind still holds the test started last, so the PMAX object is stopped only for the
    // two maximum-power tests.
    if (IsMaximumPowerTest(cpuTestKind)) StopPmaxTest(services_.pmax);
    TerminateAll(workloads);
    SetRunState(false);
  }
  services_.sleep(kStopSettleMs);
  TerminateLeftoverWorkloads(services_.processes);
  services_.window.SetWaitCursor(false);
  services_.log.AddLine("...done.\n", LogColor::kBlue);
}

void WindowedTestRunner::OnTimer() {
  if (totalSeconds >= 1) {
    // The last second goes straight below zero, so a test of N seconds stops on the N-th tick.
    clockSeconds = clockSeconds == 1 ? -1 : clockSeconds - 1;
  } else {
    ++clockSeconds;
  }
  if (testRunning && clockSeconds < 0) {
    StopTest();
    return;
  }
  // Workloads that have ended are reported once per tick while the test runs.
  if (testRunning) ReportEndedWorkloads(workloads, services_.log);
  const auto seconds = static_cast<unsigned long long>(clockSeconds);
  // Example: 93784 seconds shows "1 days, 2:03:04" (86400 + 7200 + 180 + 4).
  timeText = FormatText("%llu days, %llu:%02llu:%02llu", seconds / kSecondsPerDay,
                        seconds % kSecondsPerDay / kSecondsPerHour,
                        seconds % kSecondsPerHour / kSecondsPerMinute, seconds % kSecondsPerMinute);
  UpdateStatusText();
}

void WindowedTestRunner::SetRunState(bool starting) {
  // One time stamp serves both the start and the stop case.
  const std::string now = TimeStamp();
  services_.window.SetTestControls(starting);
  testRunning = starting ? 1 : 0;
  if (starting) {
    // Starting clears the old stop stamp; stopping keeps the start stamp, so the status shows
    // both.
    startText = now;
    stopText.clear();
  } else {
    stopText = now;
  }
  UpdateStatusText();
}

void WindowedTestRunner::UpdateStatusText() {
  // Example: "TEST: CPU TDP (near-tdp disabled), MEM Read  [0 days, 0:00:05]  START: ...  STOP: ".
  statusText =
      FormatText("TEST: %s%s  [%s]  START: %s  STOP: %s", cpuTestName.c_str(), memTestName.c_str(),
                 timeText.c_str(), startText.c_str(), stopText.c_str());
  services_.window.ShowTestStatus(statusText);
}

std::string WindowedTestRunner::TimeStamp() const {
  const std::tm local = services_.localTime();
  // tm_year counts from 1900 and tm_mon from 0. The stamp is year/month/day, with month and day
  // unpadded.
  return FormatText("%d/%d/%d %02d:%02d:%02d", local.tm_year + 1900, local.tm_mon + 1,
                    local.tm_mday, local.tm_hour, local.tm_min, local.tm_sec);
}

}  // namespace calyra
