// The console run's part of the metrics endpoint: its run state and the ticks it samples itself.
#pragma once

#include <chrono>
#include <cstdint>
#include <mutex>

#include "cli/ConsoleMachine.h"
#include "cli/StopFlag.h"
#include "metrics/RunStatus.h"
#include "metrics/TickPublisher.h"

namespace calyra {

class MetricsFeed;
class ProcessTable;
struct CommandLineSettings;

// What a console run publishes for the endpoint. The tick side belongs to one sampling thread at a
// time (the log thread, or the run's own sampling thread when there is no log); the run side to
// the run's main thread and, while they launch, the launching threads.
class ConsoleMetrics {
 public:
  ConsoleMetrics(const ConsoleMachine& machine, MetricsFeed& feed, ProcessTable& processes,
                 const CommandLineSettings& settings, TickClock ticks);

  // The log thread reads the records it has just written into this, then publishes.
  TickPublisher& Publisher() { return publisher_; }

  // Samples and publishes once a second on the tick clock's beat until `stop` is raised.
  void SampleUntilStopped(StopFlag& stop);

  // The run state, from the run's main thread or its shutdown: whether the test runs, its tests,
  // the time since this object was made, this process's workloads by kind, and how many ended
  // unexpectedly.
  void PublishRun(bool running, uint64_t workloadsLost);
  // The same from a launching thread as each workload starts, at most every quarter second: the
  // endpoint counts the workloads as they start, and a launch of many stays as quick.
  void PublishLaunchProgress(uint64_t workloadsLost);

 private:
  // Publishes the run state; the caller holds runMutex_.
  void Publish(bool running, uint64_t workloadsLost);

  MetricsFeed& feed_;
  ProcessTable& processes_;
  TickPublisher publisher_;
  TickClock ticks_;
  std::chrono::steady_clock::time_point start_;
  std::mutex runMutex_;
  RunStatus run_;                                        // guarded by runMutex_
  std::chrono::steady_clock::time_point lastPublished_;  // guarded by runMutex_
};

}  // namespace calyra
