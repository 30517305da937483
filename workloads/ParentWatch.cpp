#include "workloads/ParentWatch.h"

#include <fcntl.h>
#include <sys/prctl.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <limits>
#include <thread>

#include "workloads/ExitStatus.h"

namespace calyra::workloads {

namespace {

constexpr int kDecimal = 10;

bool DieWithParent() {
  const pid_t parent = getppid();
  if (prctl(PR_SET_PDEATHSIG, SIGKILL) != 0) return false;
  // A parent that died before the request was made sends no signal; we were re-parented instead.
  return getppid() == parent;
}

// Nothing is ever written to the watch: a read returns only at its end, when every copy of the
// write end has closed, which happens when the controlling process ends.
void WaitForControllerEnd(int descriptor) {
  char byte = 0;
  for (;;) {
    const ssize_t length = read(descriptor, &byte, sizeof byte);
    if (length > 0 || (length < 0 && errno == EINTR)) continue;
    _exit(kExitStartFailure);
  }
}

}  // namespace

bool WatchController() {
  const char* named = std::getenv(kWatchVariable);
  if (named == nullptr || named[0] == '\0') return DieWithParent();
  char* end = nullptr;
  const long descriptor = std::strtol(named, &end, kDecimal);
  if (*end != '\0' || descriptor < 0 || descriptor > std::numeric_limits<int>::max()) return false;
  const int watch = static_cast<int>(descriptor);
  if (fcntl(watch, F_GETFD) < 0) return false;
  std::thread(WaitForControllerEnd, watch).detach();
  return true;
}

}  // namespace calyra::workloads
