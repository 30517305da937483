// A program run beside a test with its output collected, and the workloads on the host.
#include "RunningProgram.h"

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string_view>

#include "orchestration/WorkloadNames.h"
#include "platform/ProcessTable.h"
#include "support/ProgramRun.h"

namespace calyra::test {

namespace {

// Polling interval shared by WaitForOutput and SignalWithItsWorkloads; the one-second wait for
// workloads allows about 20 polls.
constexpr std::chrono::milliseconds kPoll{50};

}  // namespace

RunningProgram::RunningProgram(const std::string& path, const std::vector<std::string>& arguments,
                               const std::map<std::string, std::string>& environment) {
  const SpawnedProgram program = SpawnProgram(path, arguments, environment, false);
  // A pid of 0 means the spawn failed: processId_ stays 0, no reader thread starts, and Started(),
  // Signal, Wait and the destructor all do nothing.
  if (program.pid == 0) return;
  processId_ = program.pid;
  outputFd_ = program.out;
  // The reader captures this, so it must be joined before the object goes away; the destructor and
  // Wait both join it.
  reader_ = std::thread([this] { Read(); });
}

RunningProgram::~RunningProgram() {
  // Killing and reaping first lets the pipe reach end of file, so the join below can return.
  if (processId_ > 0 && !reaped_) {
    kill(processId_, SIGKILL);
    Wait();
  }
  if (reader_.joinable()) reader_.join();
  // The descriptor is closed only after the reader has been joined, so no read can run on a closed
  // descriptor.
  if (outputFd_ >= 0) close(outputFd_);
}

void RunningProgram::Read() {
  char buffer[4096];
  for (;;) {
    const ssize_t n = read(outputFd_, buffer, sizeof buffer);
    // Zero is end of file and a negative value is an error; either one ends collection.
    if (n <= 0) return;
    const std::lock_guard<std::mutex> lock(mutex_);
    output_.append(buffer, static_cast<size_t>(n));
  }
}

bool RunningProgram::WaitForOutput(const std::string& text, std::chrono::milliseconds timeout) {
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  while (std::chrono::steady_clock::now() < deadline) {
    // The search runs on everything collected so far, so text that arrived split across two reads
    // is still found.
    if (Output().find(text) != std::string::npos) return true;
    std::this_thread::sleep_for(kPoll);
  }
  return false;
}

void RunningProgram::Signal(int signal) {
  // Once the child is reaped its pid may be reused, so no signal is sent after that.
  if (processId_ > 0 && !reaped_) kill(processId_, signal);
}

void RunningProgram::SignalWithItsWorkloads(int signal) {
  if (processId_ <= 0 || reaped_) return;
  for (const auto& [workload, name] : WorkloadsOf(processId_)) kill(workload, signal);
  // The program hears of it last: the order in which a dying workload is most likely reported.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(1);
  // Lists the process table again on each pass and stops when no workload child is left or after
  // one second, whichever comes first.
  while (!WorkloadsOf(processId_).empty() && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(kPoll);
  }
  kill(processId_, signal);
}

int RunningProgram::Wait() {
  if (processId_ <= 0 || reaped_) return -1;
  int status = 0;
  waitpid(processId_, &status, 0);
  reaped_ = true;
  if (reader_.joinable()) reader_.join();
  // A child ended by a signal, such as the SIGKILL from the destructor, gives -1.
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

std::string RunningProgram::Output() {
  const std::lock_guard<std::mutex> lock(mutex_);
  return output_;
}

std::vector<int> RunningWorkloads() {
  std::vector<int> found;
  // Takes a fresh snapshot of the host process table on every call and matches on the exact
  // executable name, whatever the parent.
  for (const ProcessEntry& process : CreateHostProcessTable()->List()) {
    for (std::string_view name : kWorkloadNames) {
      if (process.executableName == name) found.push_back(process.pid);
    }
  }
  return found;
}

std::map<int, std::string> WorkloadsOf(int parentPid) {
  std::map<int, std::string> found;
  for (const ProcessEntry& process : CreateHostProcessTable()->List()) {
    for (std::string_view name : kWorkloadNames) {
      if (process.executableName == name && process.parentPid == parentPid) {
        // Keyed by pid, so each process appears once.
        found[process.pid] = process.executableName;
      }
    }
  }
  return found;
}

}  // namespace calyra::test
