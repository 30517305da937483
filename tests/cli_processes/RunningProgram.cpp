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

constexpr std::chrono::milliseconds kPoll{50};

}  // namespace

RunningProgram::RunningProgram(const std::string& path, const std::vector<std::string>& arguments,
                               const std::map<std::string, std::string>& environment) {
  const SpawnedProgram program = SpawnProgram(path, arguments, environment, false);
  if (program.pid == 0) return;
  processId = program.pid;
  outputFd = program.out;
  reader = std::thread([this] { Read(); });
}

RunningProgram::~RunningProgram() {
  if (processId > 0 && !reaped) {
    kill(processId, SIGKILL);
    Wait();
  }
  if (reader.joinable()) reader.join();
  if (outputFd >= 0) close(outputFd);
}

void RunningProgram::Read() {
  char buffer[4096];
  for (;;) {
    const ssize_t n = read(outputFd, buffer, sizeof buffer);
    if (n <= 0) return;
    const std::lock_guard<std::mutex> lock(mutex);
    output.append(buffer, static_cast<size_t>(n));
  }
}

bool RunningProgram::WaitForOutput(const std::string& text, std::chrono::milliseconds timeout) {
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  while (std::chrono::steady_clock::now() < deadline) {
    if (Output().find(text) != std::string::npos) return true;
    std::this_thread::sleep_for(kPoll);
  }
  return false;
}

void RunningProgram::Signal(int signal) {
  if (processId > 0 && !reaped) kill(processId, signal);
}

int RunningProgram::Wait() {
  if (processId <= 0 || reaped) return -1;
  int status = 0;
  waitpid(processId, &status, 0);
  reaped = true;
  if (reader.joinable()) reader.join();
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

std::string RunningProgram::Output() {
  const std::lock_guard<std::mutex> lock(mutex);
  return output;
}

std::vector<int> RunningWorkloads() {
  std::vector<int> found;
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
        found[process.pid] = process.executableName;
      }
    }
  }
  return found;
}

}  // namespace calyra::test
