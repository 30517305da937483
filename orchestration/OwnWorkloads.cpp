// Counting this process's workload children by the name of their executable.
#include "orchestration/OwnWorkloads.h"

#include <string_view>

#include "orchestration/WorkloadNames.h"
#include "platform/ProcessTable.h"

namespace calyra {

namespace {

constexpr std::string_view kExecutableSuffix = ".exe";

// "corewl1.exe" is of kind "corewl1".
std::string KindOf(std::string_view executable) {
  if (executable.ends_with(kExecutableSuffix)) executable.remove_suffix(kExecutableSuffix.size());
  return std::string(executable);
}

}  // namespace

std::map<std::string, int> OwnWorkloadsByKind(ProcessTable& processes) {
  std::map<std::string, int> kinds;
  for (const char* workload : kWorkloadNames) kinds[KindOf(workload)] = 0;
  const int self = processes.OwnPid();
  for (const ProcessEntry& process : processes.List()) {
    if (process.parentPid != self) continue;
    const auto kind = kinds.find(KindOf(process.executableName));
    if (kind != kinds.end()) ++kind->second;
  }
  return kinds;
}

}  // namespace calyra
