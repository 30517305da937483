// The sweep that ends workloads left behind by a controller that is gone.
#include "orchestration/LeftoverWorkloads.h"

#include <algorithm>
#include <cstdint>
#include <map>
#include <string_view>
#include <vector>

#include "orchestration/WorkloadNames.h"
#include "platform/ProcessTable.h"

namespace calyra {

namespace {

constexpr int kInitPid = 1;

bool IsWorkload(const ProcessEntry& process) {
  for (std::string_view name : kWorkloadNames) {
    if (process.executableName == name) return true;
  }
  return false;
}

enum class Holder { kYes, kNo, kUnknown };

// Whether the parent of a workload holds the workload's death watch, asking the table once per
// parent; kUnknown when the parent's descriptors cannot be read.
class WatchHolders {
 public:
  explicit WatchHolders(ProcessTable& processes) : processes_(processes) {}

  Holder ParentHolds(const ProcessEntry& workload) {
    auto known = pipesOf_.find(workload.parentPid);
    if (known == pipesOf_.end()) {
      Pipes pipes;
      pipes.readable = processes_.OpenPipes(workload.parentPid, pipes.open);
      known = pipesOf_.emplace(workload.parentPid, std::move(pipes)).first;
    }
    const Pipes& pipes = known->second;
    if (!pipes.readable) return Holder::kUnknown;
    const bool holds =
        std::find(pipes.open.begin(), pipes.open.end(), workload.deathWatch) != pipes.open.end();
    return holds ? Holder::kYes : Holder::kNo;
  }

 private:
  struct Pipes {
    bool readable = false;
    std::vector<uint64_t> open;
  };
  ProcessTable& processes_;
  std::map<int, Pipes> pipesOf_;
};

bool IsLeftover(const ProcessEntry& process, int ownPid, uint32_t ownUser, WatchHolders& holders) {
  if (!IsWorkload(process) || process.userId != ownUser) return false;
  if (process.parentPid == ownPid) return true;
  const bool orphan = process.parentPid <= kInitPid;
  // Without a watch (started by hand) the parent is all there is to go by.
  if (process.deathWatch == 0) return orphan;
  // Init is a controller only when it holds the watch (calyra as a container's first process);
  // any other parent whose descriptors cannot be read is taken for the controller: nothing is
  // ended on a guess.
  switch (holders.ParentHolds(process)) {
    case Holder::kYes:
      return false;
    case Holder::kNo:
      return true;
    case Holder::kUnknown:
      return orphan;
  }
  return false;
}

}  // namespace

void TerminateLeftoverWorkloads(ProcessTable& processes) {
  const std::vector<ProcessEntry> running = processes.List();
  const int ownPid = processes.OwnPid();
  const uint32_t ownUser = processes.OwnUserId();
  WatchHolders holders(processes);
  for (const ProcessEntry& process : running) {
    if (IsLeftover(process, ownPid, ownUser, holders)) processes.Terminate(process);
  }
}

}  // namespace calyra
