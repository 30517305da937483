// Benchmark of the window's memory after an hour of ticks against a minute of them.
// The window's memory after an hour's worth of 50 ms ticks (72,000) with the Monitor, the Graph
// and the Data Log (level 2) all running, against its memory after a minute's worth (1,200): the
// lists and series are bounded, so the hour may cost at most half as much again. The ticks are
// driven directly rather than waited for.
#include <unistd.h>

#include <QApplication>
#include <QComboBox>
#include <cstdio>
#include <fstream>

#include "BenchSupport.h"
#include "gui/CCalyraDlg.h"
#include "orchestration/SystemModel.h"
#include "orchestration/TestConfiguration.h"
#include "platform/Platform.h"
#include "platform/ProcessTable.h"
#include "views/datalog/CDataLogDlg.h"
#include "views/graph/CGraphDlg.h"
#include "views/monitor/CMonitorDlg.h"

namespace calyra::bench {
namespace {

constexpr int kMinuteTicks = 1200;
constexpr int kHourTicks = 72000;
constexpr int kTicksPerEventPass = 20;
constexpr double kGoalRatio = 1.5;
constexpr int kDetailedLevelIndex = 1;

double ResidentMiB() {
  std::ifstream statm("/proc/self/statm");
  long size = 0;
  long resident = 0;
  statm >> size >> resident;
  return static_cast<double>(resident) * static_cast<double>(sysconf(_SC_PAGESIZE)) / 1048576.0;
}

}  // namespace
}  // namespace calyra::bench

int main(int argc, char** argv) {
  using namespace calyra;
  using namespace calyra::bench;
  qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication application(argc, argv);
  std::string error;
  SystemModel model;
  if (!model.initialize(CreatePlatformFromEnvironment(error))) {
    std::fprintf(stderr, "window_memory_bench: %s\n", error.c_str());
    return 1;
  }
  TestConfiguration config;
  config.initPackages(model.CoresPerPackage());
  const std::unique_ptr<ProcessTable> processes = CreateHostProcessTable();
  SilentPrompt prompt;
  CCalyraDlg window(MainWindowServices{.model = model,
                                       .processes = *processes,
                                       .config = config,
                                       .prompt = prompt,
                                       .sleep = [](int) {},
                                       .localTime = [] { return std::tm{}; }});
  window.show();
  CMonitorDlg& monitor = *window.Monitor();
  monitor.FinishPriming();
  monitor.ExpandAll();
  CGraphDlg& graph = *window.Graph();
  graph.OnStartStop();
  CDataLogDlg& dataLog = *window.DataLog();
  dataLog.CompletePriming();
  dataLog.LevelBox()->setCurrentIndex(kDetailedLevelIndex);
  dataLog.OnStartStop();

  double minute = 0.0;
  for (int tick = 1; tick <= kHourTicks; ++tick) {
    monitor.Refresh();
    graph.OnTimer();
    dataLog.OnTimer();
    if (tick % kTicksPerEventPass == 0) QCoreApplication::processEvents();
    if (tick == kMinuteTicks) minute = ResidentMiB();
  }
  const double hour = ResidentMiB();
  const double ratio = hour / minute;
  std::printf(
      "Window memory, Monitor + Graph + Data Log (level 2), %u packages: %.0f MiB after an hour "
      "of 50 ms ticks, %.0f MiB after a minute: %.2fx %s (goal %.1fx)\n",
      model.packageCount(), hour, minute, ratio, Verdict(ratio <= kGoalRatio), kGoalRatio);
  return 0;
}
