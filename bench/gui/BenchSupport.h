// What the windowed program's benchmarks share.
// What the windowed program's benchmarks share: the largest simulated server with every logical
// processor busy, a prompt that shows nothing, processor time, medians and verdicts.
#pragma once

#include <algorithm>
#include <cstdint>
#include <ctime>
#include <memory>
#include <string_view>
#include <vector>

#include "orchestration/SystemModel.h"
#include "platform/Prompt.h"
#include "platform/simulated/ScriptedLoadSource.h"
#include "platform/simulated/SimulatedPlatform.h"

namespace calyra::bench {

inline constexpr SimulatedShape kLargestServer{4, 24, 2};
inline constexpr uint32_t kLargestServerProcessors =
    kLargestServer.packages * kLargestServer.coresPerPackage * kLargestServer.threadsPerCore;

class SilentPrompt final : public Prompt {
 public:
  void ShowError(std::string_view) override {}
  void ShowMessage(std::string_view) override {}
};

// The 4x24x2 simulated server with the TDP workload on every logical processor, so that every
// value moves. `clock` (optional) is the server's time; `Load()` changes the workload.
class BusyServer {
 public:
  explicit BusyServer(Clock* clock = nullptr) {
    SimulatedServerConfig config;
    config.shape = kLargestServer;
    auto script = std::make_unique<ScriptedLoadSource>();
    load_ = script.get();
    load_->SetRange(0, kLargestServerProcessors, ProcessorLoad{LoadKind::kInteger, 1.0, 0.0});
    ok_ = model_.initialize(std::make_unique<SimulatedPlatform>(config, clock, std::move(script)));
  }

  bool Started() const { return ok_; }
  SystemModel& Model() { return model_; }
  ScriptedLoadSource& Load() { return *load_; }

 private:
  SystemModel model_;
  ScriptedLoadSource* load_ = nullptr;  // owned by the platform the model holds
  bool ok_ = false;
};

// The process's processor time: a benchmark that shares its machine with builds should not
// count the time it waited for a processor.
inline double ProcessCpuMs() {
  timespec now{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
  return static_cast<double>(now.tv_sec) * 1e3 + static_cast<double>(now.tv_nsec) / 1e6;
}

inline double Median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  return values[values.size() / 2];
}

inline const char* Verdict(bool pass) { return pass ? "PASS" : "MISS"; }

}  // namespace calyra::bench
