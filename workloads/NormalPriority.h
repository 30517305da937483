// Dropping the priority boost a workload inherits from its controller.
#pragma once

namespace calyra::workloads {

// The controller raises its own priority so that its window and clock keep up while the machine
// is loaded. A workload started from it inherits that boost; it gives it back before any thread
// of its own starts, so stress never competes with the controller as an equal. A workload started
// at normal or lower priority keeps it.
void DropInheritedPriority();

}  // namespace calyra::workloads
