// The workload's watch on its controller: a thread on the death watch, or the parent-death signal.
#include "workloads/ParentWatch.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/prctl.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <limits>
#include <system_error>
#include <thread>

#include "workloads/ExitStatus.h"
#include "workloads/Output.h"

namespace calyra::workloads {

namespace {

constexpr int kDecimal = 10;
// Sent by the kernel when the thread that launched us, or the whole controller, has ended.
constexpr int kParentDeathSignal = SIGUSR1;

// What asks the controller to stop: a terminal's Ctrl-C or hang-up and a service manager's stop
// send these to the whole process group, and the controller ends its workloads itself.
constexpr int kControllerStopSignals[] = {SIGINT, SIGTERM, SIGHUP};

// The death watch, for the parent-death signal's handler.
volatile sig_atomic_t watchedDescriptor = -1;

bool DieWithParent() {
  const pid_t parent = getppid();
  if (prctl(PR_SET_PDEATHSIG, SIGKILL) != 0) return false;
  // A parent that died before the request was made sends no signal; we were re-parented instead.
  return getppid() == parent;
}

// True once every copy of the watch's write end has closed. Safe in a signal handler.
bool ControllerGone(int descriptor) {
  pollfd watch{descriptor, POLLIN, 0};
  return poll(&watch, 1, 0) > 0 && (watch.revents & (POLLHUP | POLLERR | POLLNVAL)) != 0;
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

// The signal also comes when only the launching thread has ended, so the watch decides.
void OnParentDeath(int) {
  if (ControllerGone(watchedDescriptor)) _exit(kExitStartFailure);
}

bool WatchByParentDeathSignal(int descriptor) {
  watchedDescriptor = descriptor;
  struct sigaction action {};
  action.sa_handler = OnParentDeath;
  action.sa_flags = SA_RESTART;
  sigemptyset(&action.sa_mask);
  if (sigaction(kParentDeathSignal, &action, nullptr) != 0) return false;
  if (prctl(PR_SET_PDEATHSIG, kParentDeathSignal) != 0) return false;
  // A controller that ended before the request was made sends no signal.
  return !ControllerGone(descriptor);
}

// A workload that died of its controller's stop signal would be reported as lost load.
bool LeaveStopSignalsToTheController() {
  for (const int signal : kControllerStopSignals) {
    if (std::signal(signal, SIG_IGN) == SIG_ERR) return false;
  }
  return true;
}

bool WatchControllerEnd(const char* program, int watch) {
  try {
    std::thread(WaitForControllerEnd, watch).detach();
    return true;
  } catch (const std::system_error& error) {
    Say("%s: no thread to watch the controller (%s); the parent-death signal watches it instead",
        program, error.code().message().c_str());
  }
  return WatchByParentDeathSignal(watch);
}

}  // namespace

bool WatchController(const char* program) {
  const char* named = std::getenv(kWatchVariable);
  if (named == nullptr || named[0] == '\0') return DieWithParent();
  char* end = nullptr;
  const long descriptor = std::strtol(named, &end, kDecimal);
  if (*end != '\0' || descriptor < 0 || descriptor > std::numeric_limits<int>::max()) return false;
  const int watch = static_cast<int>(descriptor);
  if (fcntl(watch, F_GETFD) < 0) return false;
  return WatchControllerEnd(program, watch) && LeaveStopSignalsToTheController();
}

}  // namespace calyra::workloads
