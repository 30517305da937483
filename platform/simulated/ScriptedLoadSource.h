// A simulated load set by hand, for tests and demonstrations.
#pragma once

#include <atomic>
#include <cstdint>
#include <mutex>
#include <vector>

#include "platform/simulated/SimulatedLoad.h"

namespace calyra {

// A load set by hand, for tests and demonstrations: each processor runs what it was last given.
// The server notices a change at its next read, so a script sets the load and then moves time on.
class ScriptedLoadSource final : public LoadSource {
 public:
  void Set(uint32_t processor, const ProcessorLoad& load);
  // Processors first to first + count - 1.
  void SetRange(uint32_t first, uint32_t count, const ProcessorLoad& load);
  void IdleAll();

  uint64_t Generation() const override { return generation_.load(); }
  void Snapshot(std::vector<ProcessorLoad>& loads) const override;

 private:
  mutable std::mutex mutex_;
  std::vector<ProcessorLoad> loads_;
  std::atomic<uint64_t> generation_{0};
};

}  // namespace calyra
