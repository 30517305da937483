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
    : processes(std::move(processes)), processorCount(processorCount), loads(processorCount) {
  Refresh();
  refresher = std::thread([this] { Run(); });
}

ProcessLoadSource::~ProcessLoadSource() {
  {
    std::lock_guard lock(mutex);
    stopping = true;
  }
  wake.notify_all();
  refresher.join();
}

void ProcessLoadSource::Snapshot(std::vector<ProcessorLoad>& out) const {
  std::lock_guard lock(mutex);
  for (size_t processor = 0; processor < out.size(); ++processor)
    out[processor] = processor < loads.size() ? loads[processor] : ProcessorLoad{};
}

// Called only from the constructor and the refresher thread, one at a time, so the process list
// is read without the lock.
void ProcessLoadSource::Refresh() {
  std::vector<ProcessorLoad> fresh(processorCount);
  for (const std::vector<std::string>& argv : processes->List()) {
    for (const LoadAssignment& assignment : RecognizeWorkload(argv)) {
      if (assignment.processor >= processorCount) continue;
      fresh[assignment.processor] = CombineLoads(fresh[assignment.processor], assignment.load);
    }
  }
  std::lock_guard lock(mutex);
  if (SameLoads(fresh, loads)) return;
  loads = std::move(fresh);
  ++generation;
}

void ProcessLoadSource::Run() {
  std::unique_lock lock(mutex);
  while (!wake.wait_for(lock, kRefreshInterval, [this] { return stopping; })) {
    lock.unlock();
    Refresh();
    lock.lock();
  }
}

}  // namespace calyra
