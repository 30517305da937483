// Setting the simulated load by hand, processor by processor.
#include "platform/simulated/ScriptedLoadSource.h"

#include <algorithm>

namespace calyra {

// Same as SetRange with a count of one, so it takes the same lock and also bumps the generation.
void ScriptedLoadSource::Set(uint32_t processor, const ProcessorLoad& load) {
  SetRange(processor, 1, load);
}

void ScriptedLoadSource::SetRange(uint32_t first, uint32_t count, const ProcessorLoad& load) {
  std::lock_guard lock(mutex_);
  // The size_t sum cannot wrap in 32 bits. Gaps are filled with idle loads: SetRange(4, 2, load)
  // on an empty table resizes to 6, leaving processors 0 to 3 idle.
  if (loads_.size() < size_t{first} + count) loads_.resize(size_t{first} + count);
  std::fill_n(loads_.begin() + first, count, load);
  // Readers compare Generation() to notice the change and take a new Snapshot.
  ++generation_;
}

void ScriptedLoadSource::IdleAll() {
  std::lock_guard lock(mutex_);
  loads_.clear();
  ++generation_;
}

void ScriptedLoadSource::Snapshot(std::vector<ProcessorLoad>& out) const {
  std::lock_guard lock(mutex_);
  // Only out's existing size is filled; entries past the table read idle.
  for (size_t processor = 0; processor < out.size(); ++processor)
    out[processor] = processor < loads_.size() ? loads_[processor] : ProcessorLoad{};
}

}  // namespace calyra
