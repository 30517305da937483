// The windowed program's metrics endpoint: CALYRA_METRICS, its own ticks and the test's state.
#pragma once

#include <QTimer>
#include <cstdint>
#include <memory>
#include <string>

#include "metrics/RunStatus.h"
#include "metrics/TickPublisher.h"

namespace calyra {

class CCalyraDlg;
class MetricsEndpoint;
class MetricsFeed;
class ProcessTable;
class SystemModel;
class WindowedTestRunner;

inline constexpr const char* kMetricsVariable = "CALYRA_METRICS";

// The run state the window's test shows; `lostBefore` carries the count of workloads that ended
// unexpectedly across tests, since a new test starts its workload list empty.
RunStatus RunStatusOfWindow(const WindowedTestRunner& runner, ProcessTable& processes,
                            uint64_t& lostTotal, uint32_t& lostInList);

// The endpoint CALYRA_METRICS=[address:]port asks for. The window samples for it on its own
// thread once a second with its own records, and reads the test's state on the test's thread.
class WindowMetrics {
 public:
  // Null when the variable is unset or empty; null with `error` set to one line when its value is
  // bad or nothing can listen there.
  static std::unique_ptr<WindowMetrics> FromEnvironment(SystemModel& model, ProcessTable& processes,
                                                        std::string& error);
  ~WindowMetrics();
  WindowMetrics(const WindowMetrics&) = delete;
  WindowMetrics& operator=(const WindowMetrics&) = delete;

  // Starts the ticks and follows `window`'s test until this ends; the window must outlive the
  // ticks, so it is made after this object.
  void Follow(CCalyraDlg& window);

 private:
  WindowMetrics(SystemModel& model, ProcessTable& processes, std::shared_ptr<MetricsFeed> feed);
  void Tick();

  ProcessTable& processes_;
  std::shared_ptr<MetricsFeed> feed_;
  std::unique_ptr<MetricsEndpoint> endpoint_;
  TickPublisher publisher_;
  QTimer timer_;
  CCalyraDlg* window_ = nullptr;
  // Read and written on the test sequence's thread only.
  uint64_t lostTotal_ = 0;
  uint32_t lostInList_ = 0;
};

}  // namespace calyra
