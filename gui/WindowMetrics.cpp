// The window's metrics endpoint: started from CALYRA_METRICS, fed by a one-second timer.
#include "gui/WindowMetrics.h"

#include <algorithm>
#include <utility>

#include "app/Version.h"
#include "gui/CCalyraDlg.h"
#include "metrics/MetricsAddress.h"
#include "metrics/MetricsEndpoint.h"
#include "metrics/MetricsFeed.h"
#include "orchestration/LocalTime.h"
#include "orchestration/OwnWorkloads.h"
#include "orchestration/SystemModel.h"
#include "orchestration/TestNames.h"
#include "orchestration/WindowedTestRunner.h"
#include "platform/Platform.h"

namespace calyra {

namespace {

constexpr int kTickMilliseconds = 1000;

// Builds one entry per package, in package order, each pointing at that package's objects in the
// model; no packages gives an empty list.
std::vector<SnapshotSource> SourcesOf(SystemModel& model) {
  std::vector<SnapshotSource> sources;
  for (uint32_t p = 0; p < model.packageCount(); ++p) {
    sources.push_back({&model.cpu(p), &model.sampler(p), &model.memoryInfo(p), &model.mem(p)});
  }
  return sources;
}

// "Invalid" for a value that is no address, "Cannot serve" for one nothing can listen on.
std::string SettingError(const char* what, const std::string& reason) {
  // For example the reason "no port" gives "Error: Invalid CALYRA_METRICS: no port."
  return std::string("Error: ") + what + " " + kMetricsVariable + ": " + reason + ".";
}

}  // namespace

RunStatus RunStatusOfWindow(const WindowedTestRunner& runner, ProcessTable& processes,
                            uint64_t& lostTotal, uint32_t& lostInList) {
  RunStatus run;
  run.running = runner.testRunning != 0;
  const bool cpu = !runner.cpuTestName.empty();
  const bool memory = !runner.memTestName.empty();
  // A side counts as chosen by its test name; an empty name shows "None" whatever its kind holds.
  run.testInfo = {
      {"cpu_test", cpu ? CpuTestName(static_cast<uint32_t>(runner.cpuTestKind)) : "None"},
      {"memory_test", memory ? MemTestName(static_cast<uint32_t>(runner.memTestKind)) : "None"}};
  // A clock with a run time counts down from it; without one it counts up.
  run.elapsedSeconds = static_cast<double>(
      runner.totalSeconds >= 1 ? runner.totalSeconds - std::max<int64_t>(runner.clockSeconds, 0)
                               : runner.clockSeconds);
  // For the elapsed time above: a run time of 600 with 450 left gives 150, a clock below zero
  // counts as 0 and gives 600, and without a run time the clock itself is used.
  const auto ended = static_cast<uint32_t>(
      std::count_if(runner.workloads.begin(), runner.workloads.end(),
                    [](const auto& process) { return process->endReported; }));
  // Reported workloads stay listed until the test stops, which empties the list.
  if (ended > lostInList) lostTotal += ended - lostInList;
  // With 2 ended workloads counted last tick and 3 now, the total grows by 1; once a stop empties
  // the list, the total stays and the count in the list restarts from 0.
  lostInList = ended;
  run.workloadsLost = lostTotal;
  run.workloadsRunning = OwnWorkloadsByKind(processes);
  return run;
}

std::unique_ptr<WindowMetrics> WindowMetrics::FromEnvironment(SystemModel& model,
                                                              ProcessTable& processes,
                                                              std::string& error) {
  const QByteArray text = qgetenv(kMetricsVariable);
  // Unset or empty means no endpoint, and `error` is left as it is.
  if (text.isEmpty()) return nullptr;
  MetricsAddress address;
  std::string reason;
  if (!ParseMetricsAddress(text.toStdString(), address, reason)) {
    error = SettingError("Invalid", reason);
    return nullptr;
  }
  auto feed = std::make_shared<MetricsFeed>(
      BuildInfo{.version = kProgramVersion, .platform = std::string(model.Backend().Name())});
  // Uses new, not make_unique, because the constructor is private.
  std::unique_ptr<WindowMetrics> metrics(new WindowMetrics(model, processes, feed));
  metrics->endpoint_ = MetricsEndpoint::Start(address, feed, reason);
  if (!metrics->endpoint_) {
    error = SettingError("Cannot serve", reason);
    return nullptr;
  }
  return metrics;
}

// publisher_ is built from *feed_, which works because feed_ is declared, and so initialised,
// before it.
WindowMetrics::WindowMetrics(SystemModel& model, ProcessTable& processes,
                             std::shared_ptr<MetricsFeed> feed)
    : processes_(processes), feed_(std::move(feed)), publisher_(SourcesOf(model), *feed_) {}

WindowMetrics::~WindowMetrics() = default;

void WindowMetrics::Follow(CCalyraDlg& window) {
  window_ = &window;
  timer_.setInterval(kTickMilliseconds);
  QObject::connect(&timer_, &QTimer::timeout, [this] { Tick(); });
  // One tick at once, so the endpoint has data before the first second passes.
  Tick();
  timer_.start();
}

void WindowMetrics::Tick() {
  publisher_.SampleAndPublish(UnixSeconds());
  // The run state is read inside InspectTest, on the test's thread, which is where lostTotal_ and
  // lostInList_ are read and written.
  window_->InspectTest([this](const WindowedTestRunner& runner) {
    feed_->PublishRun(RunStatusOfWindow(runner, processes_, lostTotal_, lostInList_));
  });
}

}  // namespace calyra
