// The console run's run state and its own once-a-second ticks for the metrics endpoint.
#include "cli/ConsoleMetrics.h"

#include <utility>

#include "metrics/MetricsFeed.h"
#include "orchestration/LocalTime.h"
#include "orchestration/OwnWorkloads.h"
#include "orchestration/TestConfiguration.h"
#include "orchestration/TestNames.h"

namespace calyra {

namespace {

constexpr std::chrono::seconds kSampleInterval{1};
constexpr std::chrono::milliseconds kLaunchPublishInterval{250};

std::vector<SnapshotSource> SourcesOf(const ConsoleMachine& machine) {
  std::vector<SnapshotSource> sources;
  for (const ConsolePackage& package : machine) {
    sources.push_back({package.cpu, package.sampler, package.memoryInfo, package.mem});
  }
  return sources;
}

}  // namespace

// start_ is read from ticks_ in the initialiser list, which works only because ticks_ is declared
// before start_ and so is already moved in; reordering those members would read an empty clock.
ConsoleMetrics::ConsoleMetrics(const ConsoleMachine& machine, MetricsFeed& feed,
                               ProcessTable& processes, const CommandLineSettings& settings,
                               TickClock ticks)
    : feed_(feed),
      processes_(processes),
      publisher_(SourcesOf(machine), feed),
      ticks_(std::move(ticks)),
      start_(ticks_.now()) {
  // The test names are set once here; Publish rewrites only the running state, the elapsed time
  // and the workload counts.
  run_.testInfo = {{"cpu_test", CpuTestName(settings.cpuTest)},
                   {"memory_test", MemTestName(settings.memTest)}};
}

// The do-while publishes once before the first wait, so even a stop raised before the call yields
// one sample; the loop ends when waitUntil returns true.
void ConsoleMetrics::SampleUntilStopped(StopFlag& stop) {
  auto due = ticks_.now();
  do {
    publisher_.SampleAndPublish(UnixSeconds());
    // With due starting at t0, a sample that finishes at t0+2.5s finds now past t0+2s, so due
    // becomes t0+3.5s and the missed beats are dropped.
    due += kSampleInterval;
    // After a long stall the beat starts again from now rather than catching up.
    if (ticks_.now() > due + kSampleInterval) due = ticks_.now() + kSampleInterval;
  } while (!ticks_.waitUntil(stop, due));
}

void ConsoleMetrics::PublishRun(bool running, uint64_t workloadsLost) {
  const std::lock_guard<std::mutex> lock(runMutex_);
  Publish(running, workloadsLost);
}

void ConsoleMetrics::PublishLaunchProgress(uint64_t workloadsLost) {
  const std::lock_guard<std::mutex> lock(runMutex_);
  // Publish restamps lastPublished_, so a PublishRun from the main thread also restarts this
  // quarter-second window.
  if (ticks_.now() - lastPublished_ >= kLaunchPublishInterval) Publish(true, workloadsLost);
}

void ConsoleMetrics::Publish(bool running, uint64_t workloadsLost) {
  lastPublished_ = ticks_.now();
  run_.running = running;
  run_.elapsedSeconds = std::chrono::duration<double>(ticks_.now() - start_).count();
  run_.workloadsLost = workloadsLost;
  // Counted afresh from the process table on every publish, not from the launch counters.
  run_.workloadsRunning = OwnWorkloadsByKind(processes_);
  feed_.PublishRun(run_);
}

}  // namespace calyra
