#include "orchestration/LeftoverWorkloads.h"

#include <string_view>
#include <vector>

#include "orchestration/WorkloadNames.h"
#include "platform/ProcessTable.h"

namespace calyra {

namespace {

bool IsWorkload(const ProcessEntry& process) {
  for (std::string_view name : kWorkloadNames) {
    if (process.executableName == name) return true;
  }
  return false;
}

bool ControlledByAnotherInstance(const ProcessEntry& workload,
                                 const std::vector<ProcessEntry>& running, int ownPid) {
  if (workload.parentPid == ownPid) return false;
  for (const ProcessEntry& process : running) {
    if (process.pid == workload.parentPid) return process.executableName == kControllerName;
  }
  return false;
}

}  // namespace

void TerminateLeftoverWorkloads(ProcessTable& processes) {
  const std::vector<ProcessEntry> running = processes.List();
  const int ownPid = processes.OwnPid();
  for (const ProcessEntry& process : running) {
    if (IsWorkload(process) && !ControlledByAnotherInstance(process, running, ownPid)) {
      processes.Terminate(process.pid);
    }
  }
}

}  // namespace calyra
