// The sweep that ends workloads left behind by a controller that is gone.
#pragma once

namespace calyra {

class ProcessTable;

// Ends the leftover workloads: processes of this user whose executable is exactly one of the
// workload names (case-sensitive) and whose controller is gone or is this very process (strays of
// its own test). A controller is gone when the workload's parent is init (pid 1), or when the
// parent does not hold the workload's death watch: the workload was handed to a subreaper, since
// every controller holds the watch of the workloads it launched for as long as it runs. The
// workloads of another running instance are left alone, whatever its executable is called, and so
// are other users' processes.
void TerminateLeftoverWorkloads(ProcessTable& processes);

}  // namespace calyra
