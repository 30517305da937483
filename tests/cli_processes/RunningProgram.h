// A program running beside the test, its output read as it comes, and the host's workloads.
#pragma once

#include <chrono>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace calyra::test {

// A program running beside the test, its standard output collected as it comes, so the test can
// wait for a line and then send it a signal.
class RunningProgram {
 public:
  RunningProgram(const std::string& path, const std::vector<std::string>& arguments,
                 const std::map<std::string, std::string>& environment);
  // Kills the program if it still runs.
  ~RunningProgram();
  RunningProgram(const RunningProgram&) = delete;
  RunningProgram& operator=(const RunningProgram&) = delete;

  bool Started() const { return processId_ > 0; }
  int Pid() const { return processId_; }
  // True once `text` has appeared on standard output; false after `timeout`.
  bool WaitForOutput(const std::string& text, std::chrono::milliseconds timeout);
  void Signal(int signal);
  // Sends `signal` to the program's workloads and, once they have ended or a second has passed,
  // to the program: a terminal's Ctrl-C reaches every process of its foreground group.
  void SignalWithItsWorkloads(int signal);
  // Waits for the end; the exit status, or -1 when it did not exit normally.
  int Wait();
  std::string Output();

 private:
  void Read();

  int processId_ = 0;
  int outputFd_ = -1;
  std::thread reader_;
  std::mutex mutex_;
  std::string output_;
  bool reaped_ = false;
};

// Workload processes (by executable name) running on the host; ended ones are left out.
std::vector<int> RunningWorkloads();

// The running workload processes whose parent is `parentPid`, by executable name.
std::map<int, std::string> WorkloadsOf(int parentPid);

}  // namespace calyra::test
