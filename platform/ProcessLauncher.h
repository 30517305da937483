// Starting workload processes with a combined output pipe and a death watch.
#pragma once

#include <chrono>
#include <cstddef>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace calyra {

// What a wait on a child's output pipe ended with.
enum class PipeWait {
  kReadable,  // output, or its end, can be read without blocking
  kStopped,   // Stop() was called
  kTimedOut,
  kFailed,  // errno holds the cause
};

// What one read from a child's output pipe gave.
enum class PipeRead {
  kData,    // `count` bytes were read
  kEnd,     // every writer has gone and nothing is left: the output is complete
  kEmpty,   // nothing waits at the moment
  kFailed,  // errno holds the cause
};

// The parent's read end of a child's combined stdout and stderr pipe, together with the stop
// event its reader waits on beside it, so one wait covers both.
class OutputPipe {
 public:
  virtual ~OutputPipe() = default;
  // Waits up to `timeout` for output or for Stop(); a stop already requested wins over output.
  virtual PipeWait Wait(std::chrono::milliseconds timeout) = 0;
  // Reads at most `capacity` bytes of what waits; never blocks.
  virtual PipeRead Read(char* buffer, size_t capacity, size_t& count) = 0;
  // Wakes a Wait on another thread and makes every later Wait report kStopped.
  virtual void Stop() = 0;
};

// Settings added to (or replacing those of) the parent's environment for one child: name, value.
using ChildEnvironment = std::vector<std::pair<std::string, std::string>>;

enum class LaunchResult { kStarted, kOutputPipeFailed, kSpawnFailed };

// Every launched child finds the read end of the controller's death watch at this descriptor,
// named in this environment variable. Only the controller process holds the write end, so the
// child reads the end of the file once the whole controller is gone, whichever of its threads
// launched it. The workloads keep their own copy of both names.
inline constexpr const char* kDeathWatchVariable = "CALYRA_WATCH_FD";
inline constexpr int kDeathWatchDescriptor = 3;

struct LaunchedProcess {
  int processId = 0;
  std::unique_ptr<OutputPipe> output;  // only for a redirected launch
};

// Starts and ends child processes.
class ProcessLauncher {
 public:
  virtual ~ProcessLauncher() = default;
  // Starts the program named by the first word of `commandLine` (words are separated by blanks;
  // the line is never quoted) with the other words as its arguments. The first word must be a
  // bare name: it is looked up in the folder of the running executable, then in the installed
  // ../libexec/calyra beside it; never on PATH, never in the current directory. Running as root,
  // a file that others than root and the executable's owner could have changed is refused. With
  // `redirectOutput` the child's stdout and stderr share one pipe whose read end is returned;
  // otherwise they are discarded. stdin is always empty. On failure errno holds the cause and
  // nothing is left running or open: ENOENT when no such program was found, EACCES when the one
  // found may not be run, EPERM when it was refused, EAGAIN at the process limit.
  virtual LaunchResult Launch(const std::string& commandLine, const ChildEnvironment& environment,
                              bool redirectOutput, LaunchedProcess& launched) = 0;
  // Ends a launched child at once and collects its exit status, also when it had already ended
  // by itself, so it leaves no zombie.
  virtual void Terminate(int processId) = 0;
  // Terminate for many children: all are signalled first and then collected, so they end side by
  // side rather than one after another.
  virtual void Terminate(const std::vector<int>& processIds) = 0;
  // True once a launched child has ended by itself (it is not collected, so a later Terminate
  // still reaps it); `cause` then says how, e.g. "exit status 1" or "signal 9 (SIGKILL)".
  virtual bool HasEnded(int processId, std::string& cause) = 0;
  // A launched child is held stopped until released: on a machine with one workload per logical
  // processor, the workloads already running would otherwise take the processor time that the
  // launches that follow need. Ending a held child needs no release. A child still held when the
  // controller ends cannot run its death watch: it stays stopped, using no processor, and ends as
  // soon as anything lets it run.
  virtual void Release(int processId) = 0;
};

// Why the host launcher would not start the bare name `name`: which files it expected where, or
// which file it refused and why. Empty when it would find a program to run.
std::string WorkloadLookupProblem(const std::string& name);

// The host's own launcher; lives as long as the program.
ProcessLauncher& HostProcessLauncher();

}  // namespace calyra
