#include "RunningProgram.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string_view>

#include "orchestration/WorkloadNames.h"
#include "platform/ProcessTable.h"

extern char** environ;

namespace calyra::test {

namespace {

constexpr std::chrono::milliseconds kPoll{50};

}  // namespace

RunningProgram::RunningProgram(const std::string& path, const std::vector<std::string>& arguments,
                               const std::map<std::string, std::string>& environment) {
  std::map<std::string, std::string> merged;
  for (char** entry = environ; *entry; ++entry) {
    const std::string text = *entry;
    const size_t equals = text.find('=');
    if (equals != std::string::npos) merged[text.substr(0, equals)] = text.substr(equals + 1);
  }
  for (const auto& [name, value] : environment) merged[name] = value;
  std::vector<std::string> envText;
  for (const auto& [name, value] : merged) envText.push_back(name + "=" + value);
  std::vector<char*> envp;
  for (std::string& text : envText) envp.push_back(text.data());
  envp.push_back(nullptr);
  std::vector<std::string> argText = {path};
  argText.insert(argText.end(), arguments.begin(), arguments.end());
  std::vector<char*> argv;
  for (std::string& text : argText) argv.push_back(text.data());
  argv.push_back(nullptr);

  int outPipe[2];
  if (pipe2(outPipe, O_CLOEXEC) != 0) return;
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, outPipe[1], STDOUT_FILENO);
  pid_t pid = 0;
  const int spawned = posix_spawn(&pid, path.c_str(), &actions, nullptr, argv.data(), envp.data());
  posix_spawn_file_actions_destroy(&actions);
  close(outPipe[1]);
  if (spawned != 0) {
    close(outPipe[0]);
    return;
  }
  processId = pid;
  outputFd = outPipe[0];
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

}  // namespace calyra::test
