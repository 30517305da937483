#pragma once

namespace calyra::workloads {

// Asks the kernel to kill this process with SIGKILL when its parent dies, so that a controller
// crash never leaves stress running. Returns false when the parent is already gone.
bool dieWithParent();

}  // namespace calyra::workloads
