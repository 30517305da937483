// The workload's side of the maximum-power start: socket path and the wait for "GO".
#pragma once
// Maximum-power start: the controller makes one SOCK_SEQPACKET socket clypipe<package>_<index> per
// workload in the private directory named by CALYRA_PIPE_DIR and, once all are connected, sends
// "GO" with its terminating zero to each.

#include <string>

namespace calyra::workloads {

inline constexpr const char* kPipeDirVariable = "CALYRA_PIPE_DIR";

std::string SpikeSocketPath(const std::string& directory, int package, int index);

// Connects (retrying while the socket does not exist or does not listen yet), then blocks until
// "GO" arrives. Returns false with a reason when the connection fails for good or the controller
// hangs up or sends anything else.
bool WaitForGo(const std::string& path, std::string& error);

}  // namespace calyra::workloads
