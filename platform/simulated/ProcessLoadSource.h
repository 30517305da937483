// The simulated server's load taken from the workload processes that really run.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "platform/simulated/ProcessCommandLines.h"
#include "platform/simulated/SimulatedLoad.h"

namespace calyra {

// The load of the workloads that really run: the host's process table is read at start and then
// a few times a second on a thread of its own, and every recognised workload process puts its load
// on the processors its command line names; names of processors the machine does not have are
// ignored. A process that has ended is gone at the next refresh.
//
// The refresh runs on its own thread rather than inside a register read: listing the process
// table takes milliseconds, which would land on whichever sampling tick happened to trigger it
// and hold up every other reader of the server meanwhile.
class ProcessLoadSource final : public LoadSource {
 public:
  static constexpr std::chrono::milliseconds kRefreshInterval{250};

  ProcessLoadSource(std::unique_ptr<ProcessCommandLines> processes, uint32_t processorCount);
  ~ProcessLoadSource() override;
  ProcessLoadSource(const ProcessLoadSource&) = delete;
  ProcessLoadSource& operator=(const ProcessLoadSource&) = delete;

  uint64_t Generation() const override { return generation_.load(); }
  void Snapshot(std::vector<ProcessorLoad>& loads) const override;

 private:
  void Refresh();
  void Run();

  std::unique_ptr<ProcessCommandLines> processes_;
  const uint32_t processorCount_;
  mutable std::mutex mutex_;
  std::vector<ProcessorLoad> loads_;  // by processor; guarded by mutex
  std::atomic<uint64_t> generation_{0};
  std::condition_variable wake_;
  bool stopping_ = false;  // guarded by mutex
  std::thread refresher_;
};

}  // namespace calyra
