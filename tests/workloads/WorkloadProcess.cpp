// Starting a workload from the build's bin folder and watching its output, CPU time and affinity.
#include "WorkloadProcess.h"

#include <fcntl.h>
#include <poll.h>
#include <sched.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <fstream>
#include <sstream>
#include <thread>

// The test's own environment, copied into each workload's environment.
extern char** environ;

namespace calyra::workloads::testing {
namespace {

constexpr std::size_t kReadBytes = 4096;
// Serves both as the poll slice in WaitFor and as the sleep in WaitForExit, so a deadline can be
// overrun by up to this long.
constexpr int kPollSliceMs = 20;
// A killed process reports 128 plus its signal. For example, SIGKILL (9) gives 137.
constexpr int kSignalBase = 128;
// /proc/<pid>/stat: utime and stime are fields 14 and 15, counted from the state (field 3).
constexpr int kFieldsAfterStateToUtime = 11;

}  // namespace

// The read end is non-blocking, so Drain's read loop stops with -1 once the pipe is empty. If
// pipe2 fails, both ends stay -1.
OutputPipe::OutputPipe() {
  int fds[2];
  if (pipe2(fds, O_CLOEXEC) == 0) {
    read_ = fds[0];
    write_ = fds[1];
    fcntl(read_, F_SETFL, O_NONBLOCK);
  }
}

OutputPipe::~OutputPipe() {
  CloseWriteEnd();
  if (read_ >= 0) close(read_);
}

// Setting -1 makes a second call, including the one in the destructor, do nothing. The parent must
// close its copy of the write end, or read never returns 0.
void OutputPipe::CloseWriteEnd() {
  if (write_ >= 0) close(write_);
  write_ = -1;
}

// Waits at most timeoutMs for data, then reads until the pipe is empty. A read of 0 means every
// write end is closed, and it marks the stream ended.
void OutputPipe::Drain(int timeoutMs) {
  pollfd fd{read_, POLLIN, 0};
  if (poll(&fd, 1, timeoutMs) <= 0) return;
  char buffer[kReadBytes];
  for (;;) {
    const ssize_t n = read(read_, buffer, sizeof(buffer));
    if (n == 0) ended_ = true;
    if (n <= 0) return;
    text_.append(buffer, static_cast<std::size_t>(n));
  }
}

// Text already gathered counts too, and the search stops early once the stream has ended.
bool OutputPipe::WaitFor(const std::string& text, std::chrono::milliseconds timeout) {
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  while (text_.find(text) == std::string::npos) {
    if (ended_ || std::chrono::steady_clock::now() >= deadline) return false;
    Drain(kPollSliceMs);
  }
  return true;
}

const std::string& OutputPipe::Text() {
  // With a zero timeout, poll only checks and never waits.
  Drain(0);
  return text_;
}

std::string WorkloadPath(const std::string& executable) {
  return std::string(CALYRA_WORKLOAD_DIR) + "/" + executable;
}

pid_t SpawnWorkload(const std::string& executable, const std::vector<std::string>& args,
                    int stdoutFd, int stderrFd, const std::vector<std::string>& extraEnvironment) {
  const std::string path = WorkloadPath(executable);
  // argv[0] is the bare executable name, while the path goes to posix_spawn.
  std::vector<char*> argv{const_cast<char*>(executable.c_str())};
  for (const std::string& arg : args) argv.push_back(const_cast<char*>(arg.c_str()));
  argv.push_back(nullptr);
  std::vector<char*> envp;
  // Any inherited CALYRA_PIPE_DIR is dropped, so a workload sees it only when extraEnvironment
  // supplies it.
  for (char** e = environ; *e != nullptr; ++e) {
    if (std::strncmp(*e, "CALYRA_PIPE_DIR=", std::strlen("CALYRA_PIPE_DIR=")) != 0)
      envp.push_back(*e);
  }
  for (const std::string& e : extraEnvironment) envp.push_back(const_cast<char*>(e.c_str()));
  envp.push_back(nullptr);

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, stdoutFd, STDOUT_FILENO);
  posix_spawn_file_actions_adddup2(&actions, stderrFd, STDERR_FILENO);
  pid_t pid = -1;
  if (posix_spawn(&pid, path.c_str(), &actions, nullptr, argv.data(), envp.data()) != 0) pid = -1;
  posix_spawn_file_actions_destroy(&actions);
  return pid;
}

double CpuSeconds(pid_t pid) {
  std::ifstream file("/proc/" + std::to_string(pid) + "/stat");
  // The command name can hold spaces or ')', so parsing starts after the last ')'. The offset
  // close + 2 skips ") " to land on the state. A missing process gives empty text and -1.
  std::string stat((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
  const std::size_t close = stat.rfind(')');
  if (close == std::string::npos) return -1.0;
  std::istringstream fields(stat.substr(close + 2));
  std::string skip;
  for (int i = 0; i < kFieldsAfterStateToUtime; ++i) fields >> skip;
  long long user = 0;
  long long system = 0;
  fields >> user >> system;
  // Ticks are divided by the clock rate; for example, 250 ticks at 100 per second give 2.5 s.
  return static_cast<double>(user + system) / static_cast<double>(sysconf(_SC_CLK_TCK));
}

std::vector<int> AffinityOf(pid_t pid) {
  cpu_set_t set;
  CPU_ZERO(&set);
  std::vector<int> cpus;
  if (sched_getaffinity(pid, sizeof(set), &set) != 0) return cpus;
  for (int cpu = 0; cpu < CPU_SETSIZE; ++cpu) {
    if (CPU_ISSET(cpu, &set)) cpus.push_back(cpu);
  }
  return cpus;
}

int WaitForExit(pid_t pid, std::chrono::milliseconds timeout) {
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  for (;;) {
    int status = 0;
    // With WNOHANG, 0 means still running, and a negative value means the pid is no child or has
    // already been reaped.
    const pid_t done = waitpid(pid, &status, WNOHANG);
    if (done == pid)
      return WIFEXITED(status) ? WEXITSTATUS(status) : kSignalBase + WTERMSIG(status);
    if (done < 0 || std::chrono::steady_clock::now() >= deadline) return -1;
    std::this_thread::sleep_for(std::chrono::milliseconds(kPollSliceMs));
  }
}

WorkloadProcess::WorkloadProcess(const std::string& executable,
                                 const std::vector<std::string>& args,
                                 const std::vector<std::string>& extraEnvironment) {
  // The pipes are built before this body runs. Closing the parent's write ends afterwards lets the
  // end of the stream show once the child exits.
  pid_ = SpawnWorkload(executable, args, stdout_.WriteEnd(), stderr_.WriteEnd(), extraEnvironment);
  stdout_.CloseWriteEnd();
  stderr_.CloseWriteEnd();
}

WorkloadProcess::~WorkloadProcess() {
  // A process never reaped by WaitForExit is killed and reaped here.
  if (pid_ > 0 && !reaped_) {
    kill(pid_, SIGKILL);
    waitpid(pid_, nullptr, 0);
  }
}

int WorkloadProcess::WaitForExit(std::chrono::milliseconds timeout) {
  const int status = testing::WaitForExit(pid_, timeout);
  // A timeout leaves the process unreaped, so the destructor still kills it.
  reaped_ = status >= 0;
  // Gathers the output that remains after the exit, so Output and Errors hold all of it.
  stdout_.Text();
  stderr_.Text();
  return status;
}

}  // namespace calyra::workloads::testing
