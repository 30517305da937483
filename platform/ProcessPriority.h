// Raising the program's scheduling priority a step above normal.
#pragma once

namespace calyra {

// Raises the process a step above normal scheduling priority; false when not permitted.
bool RaiseProcessPriority();

}  // namespace calyra
