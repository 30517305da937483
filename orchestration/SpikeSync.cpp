// Making the spike pipes, waiting for every workload to connect, and sending "GO".
#include "orchestration/SpikeSync.h"

#include <algorithm>
#include <chrono>
#include <memory>
#include <vector>

#include "orchestration/TextFormat.h"
#include "platform/SpikePipes.h"

namespace calyra {

namespace {

struct NumberedPipe {
  SpikePipeNumber number;
  std::unique_ptr<SpikePipe> pipe;
  bool connected = false;
};

}  // namespace

bool SpikeSync(SpikePipes& pipes, const PmaxPackageFlags& packageSelected,
               std::span<const uint32_t> count, int32_t preSyncMs,
               std::vector<SpikePipeNumber>* missing, std::string* failure) {
  std::string why;
  // All pipes exist before the first wait, so workloads connect in whatever order they start.
  std::vector<NumberedPipe> table;
  const size_t packages = std::min(count.size(), packageSelected.size());
  for (uint32_t p = 0; p < packages; ++p) {
    if (packageSelected[p] == 0) continue;
    for (uint32_t n = 0; n < count[p]; ++n) {
      std::unique_ptr<SpikePipe> pipe = pipes.Create(p, n, why);
      if (!pipe) {
        if (failure != nullptr) *failure = why;
        return false;
      }
      table.push_back({{p, n}, std::move(pipe)});
    }
  }
  // One workload that never connects must not hold the others back for the whole run.
  const auto preSync = std::chrono::milliseconds(preSyncMs);
  const auto deadline = std::chrono::steady_clock::now() + preSync + kSpikeConnectGrace;
  bool everyoneConnected = true;
  for (NumberedPipe& entry : table) {
    const ClientWait wait = entry.pipe->WaitForClient(deadline);
    if (wait == ClientWait::kFailed) {
      if (failure != nullptr && !pipes.Stopped())
        *failure = FormatText("clypipe%u_%u: waiting for its workload failed", entry.number.package,
                              entry.number.index);
      return false;
    }
    entry.connected = wait == ClientWait::kConnected;
    if (entry.connected) continue;
    everyoneConnected = false;
    if (missing != nullptr) missing->push_back(entry.number);
  }
  if (!pipes.Sleep(preSync)) return false;
  // No wait between the writes: the spikes start as close together as the sends allow.
  bool everyoneGotGo = everyoneConnected;
  for (const NumberedPipe& entry : table) {
    if (!entry.connected) continue;
    everyoneGotGo = entry.pipe->Send(kSpikeGo, sizeof kSpikeGo) && everyoneGotGo;
  }
  return everyoneGotGo;
}

}  // namespace calyra
