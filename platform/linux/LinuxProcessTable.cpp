#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <sstream>
#include <thread>

#include "platform/ProcessTable.h"
#include "platform/linux/LinuxKernelFiles.h"

namespace calyra {

namespace {

constexpr const char* kProcRoot = "/proc";
constexpr const char* kDeletedSuffix = " (deleted)";
constexpr size_t kMaxLinkLength = 4096;
// How long a killed child of ours may take to become reapable.
constexpr auto kReapTimeout = std::chrono::seconds(2);
constexpr auto kReapPoll = std::chrono::milliseconds(5);

// The base name of a process's executable, also when the file was replaced or removed meanwhile.
bool ExecutableName(uint32_t pid, std::string& name) {
  const std::string link = std::string(kProcRoot) + "/" + std::to_string(pid) + "/exe";
  char target[kMaxLinkLength];
  const ssize_t length = readlink(link.c_str(), target, sizeof target - 1);
  if (length <= 0) return false;
  std::string path(target, static_cast<size_t>(length));
  if (path.ends_with(kDeletedSuffix))
    path.resize(path.size() - std::char_traits<char>::length(kDeletedSuffix));
  name = path.substr(path.find_last_of('/') + 1);
  return !name.empty();
}

// The parent of a process from /proc/<pid>/stat, where it follows the state after the command
// name; the name is in parentheses and may itself hold blanks and parentheses.
bool ParentOf(uint32_t pid, int& parent) {
  const std::string path = std::string(kProcRoot) + "/" + std::to_string(pid) + "/stat";
  std::string text;
  if (!linux_files::ReadText(path, text)) return false;
  const size_t nameEnd = text.rfind(')');
  if (nameEnd == std::string::npos) return false;
  std::istringstream fields(text.substr(nameEnd + 1));
  char state = 0;
  return static_cast<bool>(fields >> state >> parent);
}

// Collects the exit status of a killed child of ours so no zombie is left behind; returns at once
// for a process that is not our child.
void ReapIfChild(pid_t pid) {
  const auto deadline = std::chrono::steady_clock::now() + kReapTimeout;
  while (std::chrono::steady_clock::now() < deadline) {
    const pid_t result = waitpid(pid, nullptr, WNOHANG);
    if (result == pid) return;
    if (result < 0 && errno != EINTR) return;
    if (result == 0) std::this_thread::sleep_for(kReapPoll);
  }
}

class HostProcessTable final : public ProcessTable {
 public:
  std::vector<ProcessEntry> List() override {
    std::vector<ProcessEntry> processes;
    for (const uint32_t pid : linux_files::NumberedEntries(kProcRoot, "")) {
      ProcessEntry entry;
      if (!ExecutableName(pid, entry.executableName)) continue;
      if (!ParentOf(pid, entry.parentPid)) continue;
      entry.pid = static_cast<int>(pid);
      processes.push_back(std::move(entry));
    }
    return processes;
  }

  bool Terminate(int pid) override {
    // kill() reads 0 and negative numbers as process groups or "everyone": never a single process.
    if (pid <= 0) return false;
    if (kill(pid, SIGKILL) != 0) return false;
    ReapIfChild(pid);
    return true;
  }

  int OwnPid() override { return static_cast<int>(getpid()); }
};

}  // namespace

std::unique_ptr<ProcessTable> CreateHostProcessTable() {
  return std::make_unique<HostProcessTable>();
}

}  // namespace calyra
