// Refreshing the simulated load from the host's workload processes on a thread of its own.
#include "platform/simulated/ProcessLoadSource.h"

#include "platform/simulated/WorkloadRecognition.h"

namespace calyra {

namespace {

bool SameLoad(const ProcessorLoad& a, const ProcessorLoad& b) {
  return a.kind == b.kind && a.busy == b.busy && a.traffic == b.traffic;
}

bool SameLoads(const std::vector<ProcessorLoad>& a, const std::vector<ProcessorLoad>& b) {
  for (size_t i = 0; i < a.size(); ++i) {
    if (!SameLoad(a[i], b[i])) return false;
  }
  return true;
}

}  // namespace

ProcessLoadSource::ProcessLoadSource(std::unique_ptr<ProcessCommandLines> processes,
                                     uint32_t processorCount)
    : processes_(std::move(processes)), processorCount_(processorCount), loads_(processorCount) {
  Refresh();
  refresher_ = std::thread([this] { Run(); });
}

ProcessLoadSource::~ProcessLoadSource() {
  {
    std::lock_guard lock(mutex_);
    stopping_ = true;
  }
  wake_.notify_all();
  refresher_.join();
}

void ProcessLoadSource::Snapshot(std::vector<ProcessorLoad>& out) const {
  std::lock_guard lock(mutex_);
  for (size_t processor = 0; processor < out.size(); ++processor)
    out[processor] = processor < loads_.size() ? loads_[processor] : ProcessorLoad{};
}

// Called only from the constructor and the refresher thread, one at a time, so the process list
// is read without the lock.
void ProcessLoadSource::Refresh() {
  std::vector<ProcessorLoad> fresh(processorCount_);
  for (const std::vector<std::string>& argv : processes_->List()) {
    for (const LoadAssignment& assignment : RecognizeWorkload(argv)) {
      if (assignment.processor >= processorCount_) continue;
      fresh[assignment.processor] = CombineLoads(fresh[assignment.processor], assignment.load);
    }
  }
  std::lock_guard lock(mutex_);
  if (SameLoads(fresh, loads_)) return;
  loads_ = std::move(fresh);
  ++generation_;
}

void ProcessLoadSource::Run() {
  std::unique_lock lock(mutex_);
  while (!wake_.wait_for(lock, kRefreshInterval, [this] { return stopping_; })) {
    lock.unlock();
    Refresh();
    lock.lock();
  }
}

}  // namespace calyra
