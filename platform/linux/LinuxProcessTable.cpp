// The host's process table, read from /proc; processes are ended through pid file descriptors.
#include <signal.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <sstream>
#include <string_view>
#include <thread>

#include "platform/ProcessLauncher.h"
#include "platform/ProcessTable.h"
#include "platform/linux/LinuxKernelFiles.h"

namespace calyra {

namespace {

constexpr const char* kProcRoot = "/proc";
constexpr const char* kDeletedSuffix = " (deleted)";
constexpr std::string_view kPipePrefix = "pipe:[";
constexpr std::string_view kUidLabel = "\nUid:";
constexpr size_t kMaxLinkLength = 4096;
// /proc/<pid>/stat: the parent is field 4 and the start time field 22; the fields are counted
// from the state (field 3), which follows the command name.
constexpr int kFieldsFromParentToStartTime = 18;
// How long a killed child of ours may take to become reapable.
constexpr auto kReapTimeout = std::chrono::seconds(2);
constexpr auto kReapPoll = std::chrono::milliseconds(5);

std::string ProcPath(uint32_t pid, const std::string& leaf) {
  return std::string(kProcRoot) + "/" + std::to_string(pid) + "/" + leaf;
}

bool ReadLink(const std::string& link, std::string& target) {
  char buffer[kMaxLinkLength];
  const ssize_t length = readlink(link.c_str(), buffer, sizeof buffer - 1);
  if (length <= 0) return false;
  target.assign(buffer, static_cast<size_t>(length));
  return true;
}

// The base name of a process's executable, also when the file was replaced or removed meanwhile.
bool ExecutableName(uint32_t pid, std::string& name) {
  std::string path;
  if (!ReadLink(ProcPath(pid, "exe"), path)) return false;
  if (path.ends_with(kDeletedSuffix))
    path.resize(path.size() - std::char_traits<char>::length(kDeletedSuffix));
  name = path.substr(path.find_last_of('/') + 1);
  return !name.empty();
}

// The parent and start time of a process from /proc/<pid>/stat, where they follow the state
// after the command name; the name is in parentheses and may itself hold blanks and parentheses.
bool ReadStat(uint32_t pid, int& parent, uint64_t& startTime) {
  std::string text;
  if (!linux_files::ReadText(ProcPath(pid, "stat"), text)) return false;
  const size_t nameEnd = text.rfind(')');
  if (nameEnd == std::string::npos) return false;
  std::istringstream fields(text.substr(nameEnd + 1));
  char state = 0;
  if (!(fields >> state >> parent)) return false;
  std::string skipped;
  for (int field = 1; field < kFieldsFromParentToStartTime; ++field) fields >> skipped;
  return static_cast<bool>(fields >> startTime);
}

// The real user of a process: the first number of the "Uid:" line of /proc/<pid>/status.
bool ReadUserId(uint32_t pid, uint32_t& userId) {
  std::string text;
  if (!linux_files::ReadText(ProcPath(pid, "status"), text)) return false;
  const size_t label = text.find(kUidLabel);
  if (label == std::string::npos) return false;
  std::istringstream fields(text.substr(label + kUidLabel.size()));
  return static_cast<bool>(fields >> userId);
}

// The pipe a descriptor link names ("pipe:[12345]"); 0 for anything else.
uint64_t PipeOf(const std::string& link) {
  std::string target;
  if (!ReadLink(link, target) || !target.starts_with(kPipePrefix)) return 0;
  return std::strtoull(target.c_str() + kPipePrefix.size(), nullptr, 10);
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
      if (!ReadStat(pid, entry.parentPid, entry.startTime)) continue;
      if (!ReadUserId(pid, entry.userId)) continue;
      entry.pid = static_cast<int>(pid);
      entry.deathWatch = PipeOf(ProcPath(pid, "fd/" + std::to_string(kDeathWatchDescriptor)));
      processes.push_back(std::move(entry));
    }
    return processes;
  }

  bool Terminate(const ProcessEntry& process) override {
    // kill() reads 0 and negative numbers as process groups or "everyone": never a single process.
    if (process.pid <= 0) return false;
    // The descriptor holds on to the process it was opened for, so once that process is known to
    // be the listed one, no later reuse of its pid can take the signal.
    const int descriptor = static_cast<int>(syscall(SYS_pidfd_open, process.pid, 0));
    if (descriptor < 0) return false;
    int parent = 0;
    uint64_t startTime = 0;
    const bool same = ReadStat(static_cast<uint32_t>(process.pid), parent, startTime) &&
                      startTime == process.startTime;
    const bool signalled =
        same && syscall(SYS_pidfd_send_signal, descriptor, SIGKILL, nullptr, 0) == 0;
    close(descriptor);
    if (signalled) ReapIfChild(process.pid);
    return signalled;
  }

  bool OpenPipes(int pid, std::vector<uint64_t>& pipes) override {
    pipes.clear();
    if (pid <= 0) return false;
    const std::string folder = ProcPath(static_cast<uint32_t>(pid), "fd");
    if (access(folder.c_str(), R_OK | X_OK) != 0) return false;
    for (const uint32_t descriptor : linux_files::NumberedEntries(folder, "")) {
      const uint64_t pipe = PipeOf(folder + "/" + std::to_string(descriptor));
      if (pipe != 0) pipes.push_back(pipe);
    }
    return true;
  }

  int OwnPid() override { return static_cast<int>(getpid()); }
  uint32_t OwnUserId() override { return static_cast<uint32_t>(getuid()); }
};

}  // namespace

std::unique_ptr<ProcessTable> CreateHostProcessTable() {
  return std::make_unique<HostProcessTable>();
}

}  // namespace calyra
