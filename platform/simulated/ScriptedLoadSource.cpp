#include "platform/simulated/ScriptedLoadSource.h"

#include <algorithm>

namespace calyra {

void ScriptedLoadSource::Set(uint32_t processor, const ProcessorLoad& load) {
  SetRange(processor, 1, load);
}

void ScriptedLoadSource::SetRange(uint32_t first, uint32_t count, const ProcessorLoad& load) {
  std::lock_guard lock(mutex);
  if (loads.size() < size_t{first} + count) loads.resize(size_t{first} + count);
  std::fill_n(loads.begin() + first, count, load);
  ++generation;
}

void ScriptedLoadSource::IdleAll() {
  std::lock_guard lock(mutex);
  loads.clear();
  ++generation;
}

void ScriptedLoadSource::Snapshot(std::vector<ProcessorLoad>& out) const {
  std::lock_guard lock(mutex);
  for (size_t processor = 0; processor < out.size(); ++processor)
    out[processor] = processor < loads.size() ? loads[processor] : ProcessorLoad{};
}

}  // namespace calyra
