// Starting workloads with posix_spawn, a combined output pipe and a death-watch pipe.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/eventfd.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <iterator>
#include <string>
#include <string_view>
#include <vector>

#include "platform/ProcessLauncher.h"
#include "platform/linux/LinuxWorkloadFiles.h"

extern char** environ;

namespace calyra {

namespace {

constexpr const char* kNullDevice = "/dev/null";
constexpr const char* kSelfExecutable = "/proc/self/exe";
constexpr std::string_view kBlanks = " \t";
constexpr size_t kMaxLinkLength = 4096;
constexpr uint64_t kEventIncrement = 1;
constexpr int kNoDescriptor = -1;
// The controller keeps its end of the death watch at or above this descriptor, clear of the
// descriptors a child is given, so the child's copy is always a fresh, inheritable one.
constexpr int kFirstPrivateDescriptor = 10;

// Closes a descriptor when it goes out of scope.
class Descriptor {
 public:
  explicit Descriptor(int fd = kNoDescriptor) : fd_(fd) {}
  Descriptor(const Descriptor&) = delete;
  Descriptor& operator=(const Descriptor&) = delete;
  ~Descriptor() { Reset(); }
  int Get() const { return fd_; }
  bool Valid() const { return fd_ >= 0; }
  void Reset(int fd = kNoDescriptor) {
    if (fd_ >= 0) close(fd_);
    fd_ = fd;
  }
  // Hands the descriptor to a new owner.
  int Release() {
    const int fd = fd_;
    fd_ = kNoDescriptor;
    return fd;
  }

 private:
  int fd_;
};

class LinuxOutputPipe final : public OutputPipe {
 public:
  LinuxOutputPipe(int readEnd, int stopEvent) : readEnd_(readEnd), stopEvent_(stopEvent) {}

  PipeWait Wait(std::chrono::milliseconds timeout) override {
    pollfd waits[] = {{stopEvent_.Get(), POLLIN, 0}, {readEnd_.Get(), POLLIN, 0}};
    const int ready = poll(waits, std::size(waits), static_cast<int>(timeout.count()));
    if (ready < 0) return errno == EINTR ? PipeWait::kTimedOut : PipeWait::kFailed;
    if (ready == 0) return PipeWait::kTimedOut;
    if ((waits[0].revents | waits[1].revents) & POLLNVAL) {
      errno = EBADF;
      return PipeWait::kFailed;
    }
    if (waits[0].revents & POLLIN) return PipeWait::kStopped;
    // A hang-up or error is left for the read to report: buffered output comes first.
    return PipeWait::kReadable;
  }

  PipeRead Read(char* buffer, size_t capacity, size_t& count) override {
    count = 0;
    const ssize_t length = read(readEnd_.Get(), buffer, capacity);
    if (length > 0) {
      count = static_cast<size_t>(length);
      return PipeRead::kData;
    }
    if (length == 0) return PipeRead::kEnd;
    if (errno == EAGAIN || errno == EINTR) return PipeRead::kEmpty;
    return PipeRead::kFailed;
  }

  void Stop() override {
    // The counter cannot overflow from this, so the write always succeeds.
    [[maybe_unused]] const ssize_t written =
        write(stopEvent_.Get(), &kEventIncrement, sizeof kEventIncrement);
  }

 private:
  Descriptor readEnd_;
  Descriptor stopEvent_;
};

std::vector<std::string> SplitWords(const std::string& commandLine) {
  std::vector<std::string> words;
  size_t position = commandLine.find_first_not_of(kBlanks);
  while (position != std::string::npos) {
    const size_t end = commandLine.find_first_of(kBlanks, position);
    words.push_back(commandLine.substr(position, end - position));
    position = commandLine.find_first_not_of(kBlanks, end);
  }
  return words;
}

// The read end of the death watch that every child gets. The write end is made close-on-exec and
// is never closed: it lives exactly as long as this process, so a child sees the end of the pipe
// when the process ends, not when the thread that launched it does. The read end is close-on-exec
// too; each launch copies it into its own child only.
int DeathWatchReadEnd() {
  static const int readEnd = [] {
    int ends[2];
    if (pipe2(ends, O_CLOEXEC) != 0) return kNoDescriptor;
    const int moved = fcntl(ends[0], F_DUPFD_CLOEXEC, kFirstPrivateDescriptor);
    close(ends[0]);
    if (moved < 0) close(ends[1]);
    return moved;
  }();
  return readEnd;
}

// The folder of the running executable, read once.
const std::string& OwnDirectory() {
  static const std::string directory = [] {
    char target[kMaxLinkLength];
    const ssize_t length = readlink(kSelfExecutable, target, sizeof target - 1);
    if (length <= 0) return std::string();
    const std::string path(target, static_cast<size_t>(length));
    return path.substr(0, path.find_last_of('/'));
  }();
  return directory;
}

// Running as root, the controller takes only workloads that no one but root and the owner of its
// own executable could have changed.
linux_workloads::Trust OwnTrust() {
  struct stat self {};
  const uid_t owner = stat(kSelfExecutable, &self) == 0 ? self.st_uid : 0;
  return {.strict = geteuid() == 0, .trustedOwner = owner};
}

linux_workloads::LookupResult Look(const std::string& name) {
  return linux_workloads::FindWorkload(OwnDirectory(), name, OwnTrust());
}

// The path of the program called `name`. When none may be run, errno is ENOENT when none was
// found, EACCES when the one found may not be run, EPERM when a root controller refuses it.
bool FindExecutable(const std::string& name, std::string& path) {
  if (name.find('/') != std::string::npos) {
    errno = EINVAL;
    return false;
  }
  const linux_workloads::LookupResult found = Look(name);
  switch (found.outcome) {
    case linux_workloads::Lookup::kFound:
      path = found.path;
      return true;
    case linux_workloads::Lookup::kMissing:
      errno = ENOENT;
      return false;
    case linux_workloads::Lookup::kNotRunnable:
      errno = EACCES;
      return false;
    case linux_workloads::Lookup::kUnsafe:
      errno = EPERM;
      return false;
  }
  return false;
}

// The parent's environment with `extra` added; an entry of `extra` replaces one of the same name.
std::vector<std::string> ChildEnvironmentEntries(const ChildEnvironment& extra) {
  std::vector<std::string> entries;
  for (char** entry = environ; *entry != nullptr; ++entry) {
    const std::string_view text(*entry);
    const std::string_view name = text.substr(0, text.find('='));
    bool replaced = false;
    for (const auto& [extraName, value] : extra) replaced = replaced || extraName == name;
    if (!replaced) entries.emplace_back(text);
  }
  for (const auto& [name, value] : extra) entries.push_back(name + "=" + value);
  return entries;
}

std::vector<char*> NullTerminated(std::vector<std::string>& texts) {
  std::vector<char*> pointers;
  for (std::string& text : texts) pointers.push_back(text.data());
  pointers.push_back(nullptr);
  return pointers;
}

// posix_spawn's attribute and file-action objects, released on every path.
class SpawnSetup {
 public:
  SpawnSetup() {
    attributesReady_ = posix_spawnattr_init(&attributes_) == 0;
    actionsReady_ = posix_spawn_file_actions_init(&actions_) == 0;
  }
  SpawnSetup(const SpawnSetup&) = delete;
  SpawnSetup& operator=(const SpawnSetup&) = delete;
  ~SpawnSetup() {
    if (attributesReady_) posix_spawnattr_destroy(&attributes_);
    if (actionsReady_) posix_spawn_file_actions_destroy(&actions_);
  }

  // The child gets an empty stdin, its stdout and stderr on `output` (/dev/null when none) and
  // the death watch at its fixed descriptor. It starts with no signal blocked and default
  // handling for all: the parent blocks signals for its signal thread and may ignore SIGPIPE,
  // and both would otherwise survive the exec.
  int Prepare(int output, int deathWatch) {
    if (!attributesReady_ || !actionsReady_) return ENOMEM;
    sigset_t none;
    sigset_t all;
    sigemptyset(&none);
    sigfillset(&all);
    int result =
        posix_spawnattr_setflags(&attributes_, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
    if (result == 0) result = posix_spawnattr_setsigmask(&attributes_, &none);
    if (result == 0) result = posix_spawnattr_setsigdefault(&attributes_, &all);
    if (result == 0)
      result = posix_spawn_file_actions_addopen(&actions_, STDIN_FILENO, kNullDevice, O_RDONLY, 0);
    if (output == kNoDescriptor) {
      if (result == 0) {
        result =
            posix_spawn_file_actions_addopen(&actions_, STDOUT_FILENO, kNullDevice, O_WRONLY, 0);
      }
    } else if (result == 0) {
      result = posix_spawn_file_actions_adddup2(&actions_, output, STDOUT_FILENO);
    }
    if (result == 0)
      result = posix_spawn_file_actions_adddup2(&actions_, STDOUT_FILENO, STDERR_FILENO);
    if (result == 0)
      result = posix_spawn_file_actions_adddup2(&actions_, deathWatch, kDeathWatchDescriptor);
    return result;
  }

  const posix_spawnattr_t* Attributes() const { return &attributes_; }
  const posix_spawn_file_actions_t* Actions() const { return &actions_; }

 private:
  posix_spawnattr_t attributes_{};
  posix_spawn_file_actions_t actions_{};
  bool attributesReady_ = false;
  bool actionsReady_ = false;
};

class LinuxProcessLauncher final : public ProcessLauncher {
 public:
  LaunchResult Launch(const std::string& commandLine, const ChildEnvironment& environment,
                      bool redirectOutput, LaunchedProcess& launched) override {
    // Both parent ends are close-on-exec, so no other child inherits them and the end of output
    // shows as soon as this child has gone.
    Descriptor readEnd;
    Descriptor writeEnd;
    Descriptor stopEvent;
    if (redirectOutput) {
      int ends[2];
      if (pipe2(ends, O_CLOEXEC) != 0) return LaunchResult::kOutputPipeFailed;
      readEnd.Reset(ends[0]);
      writeEnd.Reset(ends[1]);
      // The reader must never block in a read; the child's end stays blocking.
      const int flags = fcntl(readEnd.Get(), F_GETFL);
      if (flags < 0 || fcntl(readEnd.Get(), F_SETFL, flags | O_NONBLOCK) != 0) {
        return LaunchResult::kOutputPipeFailed;
      }
      stopEvent.Reset(eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK));
      if (!stopEvent.Valid()) return LaunchResult::kOutputPipeFailed;
    }

    std::vector<std::string> arguments = SplitWords(commandLine);
    std::string path;
    if (arguments.empty()) {
      errno = EINVAL;
      return LaunchResult::kSpawnFailed;
    }
    if (!FindExecutable(arguments.front(), path)) return LaunchResult::kSpawnFailed;
    const int deathWatch = DeathWatchReadEnd();
    if (deathWatch == kNoDescriptor) return LaunchResult::kSpawnFailed;
    ChildEnvironment childEnvironment = environment;
    childEnvironment.emplace_back(kDeathWatchVariable, std::to_string(kDeathWatchDescriptor));
    std::vector<std::string> environmentEntries = ChildEnvironmentEntries(childEnvironment);
    const std::vector<char*> argv = NullTerminated(arguments);
    const std::vector<char*> envp = NullTerminated(environmentEntries);

    SpawnSetup setup;
    int result = setup.Prepare(writeEnd.Get(), deathWatch);
    pid_t pid = 0;
    if (result == 0) {
      result = posix_spawn(&pid, path.c_str(), setup.Actions(), setup.Attributes(), argv.data(),
                           envp.data());
    }
    if (result != 0) {
      errno = result;
      return LaunchResult::kSpawnFailed;
    }
    launched.processId = pid;
    // The stop takes effect the next time the child runs: within microseconds of its start, though
    // a program may run its first instructions before that.
    kill(pid, SIGSTOP);
    if (redirectOutput) {
      launched.output = std::make_unique<LinuxOutputPipe>(readEnd.Release(), stopEvent.Release());
    }
    return LaunchResult::kStarted;
  }

  void Release(int processId) override {
    if (processId > 0) kill(processId, SIGCONT);
  }

  void Terminate(int processId) override { Terminate(std::vector<int>{processId}); }

  void Terminate(const std::vector<int>& processIds) override {
    // kill() reads 0 and negative numbers as process groups: never a single process.
    for (const int processId : processIds) {
      if (processId > 0) kill(processId, SIGKILL);
    }
    for (const int processId : processIds) {
      if (processId <= 0) continue;
      while (waitpid(processId, nullptr, 0) < 0 && errno == EINTR) {
      }
    }
  }

  bool HasEnded(int processId, std::string& cause) override {
    if (processId <= 0) return false;
    siginfo_t info{};
    if (waitid(P_PID, static_cast<id_t>(processId), &info, WEXITED | WNOHANG | WNOWAIT) != 0)
      return false;
    if (info.si_pid == 0) return false;
    if (info.si_code == CLD_EXITED) {
      cause = "exit status " + std::to_string(info.si_status);
    } else {
      const char* name = sigabbrev_np(info.si_status);
      cause = "signal " + std::to_string(info.si_status) +
              (name != nullptr ? std::string(" (SIG") + name + ")" : std::string());
    }
    return true;
  }
};

}  // namespace

std::string WorkloadLookupProblem(const std::string& name) {
  if (name.find('/') != std::string::npos) return {};
  return Look(name).problem;
}

ProcessLauncher& HostProcessLauncher() {
  static LinuxProcessLauncher launcher;
  return launcher;
}

}  // namespace calyra
