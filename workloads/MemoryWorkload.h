// Entry point of the memory workload memwl.
#pragma once
// The memory workload memwl: one process per core, one thread per processor of the core, each
// streaming over its own block until killed or until -time seconds have passed.

#include <span>

namespace calyra::workloads {

int RunMemoryWorkload(std::span<const char* const> argv);

}  // namespace calyra::workloads
