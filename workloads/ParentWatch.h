// The workload's watch on its controller, which ends the workload when the controller is gone.
#pragma once

namespace calyra::workloads {

// The environment variable that names the descriptor of the controller's death watch: the read
// end of a pipe whose write end only the controlling process holds (the controller keeps its own
// copy of this name).
inline constexpr const char* kWatchVariable = "CALYRA_WATCH_FD";

// Ends this process when its controller has gone, so that a controller crash never leaves stress
// running. Started by the controller, a thread of ours waits on the death watch and exits once the
// whole controlling process is gone, also when this process was held stopped meanwhile and is let
// run again. When no thread can be started (the user's process limit), the parent-death signal
// takes over and `program` says so on standard output: the signal comes whenever the thread that
// launched us ends, so its handler exits only once the watch shows the controller gone. Under a
// controller, SIGINT, SIGTERM and SIGHUP are ignored: sent to the whole process group they are
// meant for the controller, which then ends its workloads in order. Started
// without a watch (by hand, from a script) it asks the kernel for SIGKILL when the parent dies.
// Returns false when the controller is already gone or the watch is unusable.
bool WatchController(const char* program);

}  // namespace calyra::workloads
