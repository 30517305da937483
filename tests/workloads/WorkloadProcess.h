// A workload process started from the build's bin folder and watched from outside.
#pragma once
// Starts a workload executable from the build's bin folder and watches it from outside: its
// output, its processor time, its affinity and its end.

#include <sys/types.h>

#include <chrono>
#include <string>
#include <vector>

namespace calyra::workloads::testing {

using namespace std::chrono_literals;

// Collects what a non-blocking pipe delivers.
class OutputPipe {
 public:
  OutputPipe();
  ~OutputPipe();
  OutputPipe(const OutputPipe&) = delete;
  OutputPipe& operator=(const OutputPipe&) = delete;
  int WriteEnd() const { return write_; }
  void CloseWriteEnd();
  // Reads until `text` has arrived or the time is up.
  bool WaitFor(const std::string& text, std::chrono::milliseconds timeout);
  const std::string& Text();

 private:
  void Drain(int timeoutMs);
  int read_ = -1;
  int write_ = -1;
  std::string text_;
  bool ended_ = false;
};

std::string WorkloadPath(const std::string& executable);

// Starts `executable` with argv words `args` (after its name) and stdout and stderr on the pipes.
// The environment is the test's own without CALYRA_PIPE_DIR, plus `extraEnvironment`.
pid_t SpawnWorkload(const std::string& executable, const std::vector<std::string>& args,
                    int stdoutFd, int stderrFd,
                    const std::vector<std::string>& extraEnvironment = {});

// User plus system time of a process, in seconds.
double CpuSeconds(pid_t pid);

// The processors a thread or process may run on.
std::vector<int> AffinityOf(pid_t pid);

// Exit code, 128 + signal for a killed process, or -1 when it has not ended in time.
int WaitForExit(pid_t pid, std::chrono::milliseconds timeout);

class WorkloadProcess {
 public:
  WorkloadProcess(const std::string& executable, const std::vector<std::string>& args,
                  const std::vector<std::string>& extraEnvironment = {});
  ~WorkloadProcess();
  WorkloadProcess(const WorkloadProcess&) = delete;
  WorkloadProcess& operator=(const WorkloadProcess&) = delete;

  pid_t Pid() const { return pid_; }
  bool WaitForOutput(const std::string& text, std::chrono::milliseconds timeout = 10s) {
    return stdout_.WaitFor(text, timeout);
  }
  const std::string& Output() { return stdout_.Text(); }
  const std::string& Errors() { return stderr_.Text(); }
  int WaitForExit(std::chrono::milliseconds timeout = 20s);

 private:
  OutputPipe stdout_;
  OutputPipe stderr_;
  pid_t pid_ = -1;
  bool reaped_ = false;
};

}  // namespace calyra::workloads::testing
