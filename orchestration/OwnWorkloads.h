// This process's running workloads, counted by kind.
#pragma once

#include <map>
#include <string>

namespace calyra {

class ProcessTable;

// This process's children counted by workload kind ("corewl1", "corewl2", "memwl"); every kind is
// present, with 0 when none runs.
std::map<std::string, int> OwnWorkloadsByKind(ProcessTable& processes);

}  // namespace calyra
