// Benchmark of how long starting and stopping a test holds up the main window's event loop.
// How long the main window's event loop is held up while it starts and stops a TDP test on every
// logical processor of the simulated server (real workloads), against the same start and stop run
// on the window's own thread, as a window that waits for them would be held up.
#include <QApplication>
#include <QElapsedTimer>
#include <QTest>
#include <QTimer>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <thread>

#include "BenchSupport.h"
#include "gui/CCalyraDlg.h"
#include "orchestration/PmaxTest.h"
#include "orchestration/SystemModel.h"
#include "orchestration/TestConfiguration.h"
#include "orchestration/TestWindow.h"
#include "orchestration/WindowedTestRunner.h"
#include "platform/Platform.h"
#include "platform/ProcessPriority.h"
#include "platform/ProcessTable.h"

namespace calyra::bench {
namespace {

constexpr double kGoalMs = 100.0;
constexpr int kRunMs = 2000;
constexpr int kMeterIntervalMs = 5;

// The default test as the window's controls show it, without a window.
struct DefaultChoice final : TestWindow {
  bool StressCpuChecked() const override { return true; }
  bool StressMemoryChecked() const override { return false; }
  int CpuTestPosition() const override { return 0; }
  int MemTestPosition() const override { return 2; }
  void SetWaitCursor(bool) override {}
  void SetTestControls(bool) override {}
  void ShowTestStatus(const std::string&) override {}
  void ShowMessage(const std::string&) override {}
  void StartTestTimer() override {}
  void StopTestTimer() override {}
};

struct NoLog final : LogTarget {
  void AddLine(std::string_view, LogColor) override {}
};

void RealSleep(int ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }

std::tm NoTime() { return std::tm{}; }

double ElapsedMs(const std::function<void()>& work) {
  QElapsedTimer clock;
  clock.start();
  work();
  return static_cast<double>(clock.nsecsElapsed()) / 1e6;
}

// The longest pass of the event loop while the window starts, runs and stops the test.
double LongestPassInTheWindow(SystemModel& model, ProcessTable& processes) {
  TestConfiguration config;
  config.initPackages(model.CoresPerPackage());
  SilentPrompt prompt;
  CCalyraDlg window(MainWindowServices{.model = model,
                                       .processes = processes,
                                       .config = config,
                                       .prompt = prompt,
                                       .sleep = RealSleep,
                                       .localTime = NoTime});
  window.show();
  QElapsedTimer clock;
  qint64 last = 0;
  qint64 longest = 0;
  QTimer meter;
  meter.setInterval(kMeterIntervalMs);
  QObject::connect(&meter, &QTimer::timeout, [&] {
    const qint64 now = clock.elapsed();
    longest = std::max(longest, now - last);
    last = now;
  });
  const auto settle = [&window] {
    do {
      QTest::qWait(kMeterIntervalMs);
    } while (window.PendingTestSteps() > 0);
  };
  clock.start();
  meter.start();
  window.OnStartTest();
  settle();
  QTest::qWait(kRunMs);
  window.OnStopTest();
  settle();
  return static_cast<double>(longest);
}

// The same start and stop on this thread: the longer of the two is how long a window that ran
// them itself would freeze.
double LongestBlockOnTheWindowsThread(SystemModel& model, ProcessTable& processes) {
  TestConfiguration config;
  config.initPackages(model.CoresPerPackage());
  const TestMachine machine = model.Machine();
  PmaxTest pmax(machine, config);
  DefaultChoice window;
  NoLog log;
  WindowedTestRunner runner(
      WindowedRunnerServices{window, log, config, machine, pmax, processes, RealSleep, NoTime});
  const double start = ElapsedMs([&] { runner.OnStartTest(); });
  RealSleep(kRunMs);
  const double stop = ElapsedMs([&] { runner.OnStopTest(); });
  return std::max(start, stop);
}

}  // namespace
}  // namespace calyra::bench

int main(int argc, char** argv) {
  using namespace calyra;
  qputenv("QT_QPA_PLATFORM", "offscreen");
  // As calyra does at start-up, before any thread: the window runs above its workloads.
  RaiseProcessPriority();
  QApplication application(argc, argv);
  std::string error;
  SystemModel model;
  if (!model.initialize(CreatePlatformFromEnvironment(error))) {
    std::fprintf(stderr, "window_responsiveness_bench: %s\n", error.c_str());
    return 1;
  }
  const std::unique_ptr<ProcessTable> processes = CreateHostProcessTable();
  uint32_t threads = 0;
  for (uint32_t p = 0; p < model.packageCount(); ++p) {
    threads += model.cpu(p).LogicalProcessorCount();
  }
  const double window = bench::LongestPassInTheWindow(model, *processes);
  const double naive = bench::LongestBlockOnTheWindowsThread(model, *processes);
  std::printf(
      "Main window, TDP start and stop with %u workloads: longest event-loop pass %.0f ms "
      "(naive, on the window's thread: %.0f ms) %s (goal %.0f ms)\n",
      threads, window, naive, bench::Verdict(window <= bench::kGoalMs), bench::kGoalMs);
  return 0;
}
