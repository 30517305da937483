#include "orchestration/SpikeSync.h"

#include <algorithm>
#include <chrono>
#include <memory>
#include <vector>

#include "platform/SpikePipes.h"

namespace calyra {

bool SpikeSync(SpikePipes& pipes, const PmaxPackageFlags& packageSelected,
               std::span<const uint32_t> count, int32_t preSyncMs) {
  // All pipes exist before the first wait, so workloads connect in whatever order they start.
  std::vector<std::unique_ptr<SpikePipe>> table;
  const size_t packages = std::min(count.size(), packageSelected.size());
  for (uint32_t p = 0; p < packages; ++p) {
    if (packageSelected[p] == 0) continue;
    for (uint32_t n = 0; n < count[p]; ++n) {
      std::unique_ptr<SpikePipe> pipe = pipes.Create(p, n);
      if (!pipe) return false;
      table.push_back(std::move(pipe));
    }
  }
  for (const std::unique_ptr<SpikePipe>& pipe : table) {
    if (!pipe->WaitForClient()) return false;
  }
  if (!pipes.Sleep(std::chrono::milliseconds(preSyncMs))) return false;
  // No wait between the writes: the spikes start as close together as the sends allow.
  bool everyoneGotGo = true;
  for (const std::unique_ptr<SpikePipe>& pipe : table) {
    everyoneGotGo = pipe->Send(kSpikeGo, sizeof kSpikeGo) && everyoneGotGo;
  }
  return everyoneGotGo;
}

}  // namespace calyra
