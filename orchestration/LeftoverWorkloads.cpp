#include "orchestration/LeftoverWorkloads.h"

#include <string_view>

#include "orchestration/WorkloadNames.h"
#include "platform/ProcessTable.h"

namespace calyra {

void TerminateLeftoverWorkloads(ProcessTable& processes) {
  for (const ProcessEntry& process : processes.List()) {
    for (std::string_view name : kWorkloadNames) {
      if (process.executableName == name) processes.Terminate(process.pid);
    }
  }
}

}  // namespace calyra
