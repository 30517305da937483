#pragma once

namespace calyra {

class ProcessTable;

// The controller's executable name: a workload whose parent runs it belongs to that instance.
inline constexpr const char* kControllerName = "calyra";

// Ends the leftover workloads: processes whose executable is exactly one of the workload names
// (case-sensitive) and that no other running instance controls, because their parent is not a
// running calyra (an earlier run's orphans) or is this very process (strays of its own test).
// The workloads of a test that another instance runs are left alone.
void TerminateLeftoverWorkloads(ProcessTable& processes);

}  // namespace calyra
