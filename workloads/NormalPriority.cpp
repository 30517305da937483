// Giving back the raised priority a workload inherits from its controller.
#include "workloads/NormalPriority.h"

#include <sys/resource.h>

#include <cerrno>

namespace calyra::workloads {

namespace {

constexpr int kNormalNice = 0;

}  // namespace

void DropInheritedPriority() {
  errno = 0;
  const int nice = getpriority(PRIO_PROCESS, 0);
  // Raising the nice value needs no privilege, so this cannot fail for a boosted process.
  if (errno == 0 && nice < kNormalNice) setpriority(PRIO_PROCESS, 0, kNormalNice);
}

}  // namespace calyra::workloads
