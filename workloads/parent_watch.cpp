#include "workloads/parent_watch.hpp"

#include <sys/prctl.h>
#include <unistd.h>

#include <csignal>

namespace calyra::workloads {

bool dieWithParent() {
  const pid_t parent = getppid();
  if (prctl(PR_SET_PDEATHSIG, SIGKILL) != 0) return false;
  // A parent that died before the request was made sends no signal; we were re-parented instead.
  return getppid() == parent;
}

}  // namespace calyra::workloads
