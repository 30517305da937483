// Raising the process's nice level a step above normal on Linux.
#include <sys/resource.h>

#include "platform/ProcessPriority.h"

namespace calyra {

namespace {
// A step above normal, like the above-normal priority class; lower needs CAP_SYS_NICE as well.
constexpr int kRaisedNice = -5;
}  // namespace

// Called before any thread exists, so every later thread inherits the raised priority.
bool RaiseProcessPriority() { return setpriority(PRIO_PROCESS, 0, kRaisedNice) == 0; }

}  // namespace calyra
