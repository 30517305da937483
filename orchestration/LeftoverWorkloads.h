#pragma once

namespace calyra {

class ProcessTable;

// Ends every process whose executable is exactly one of the workload names (case-sensitive),
// whoever started it: a test another instance runs, or one an earlier run left behind.
void TerminateLeftoverWorkloads(ProcessTable& processes);

}  // namespace calyra
