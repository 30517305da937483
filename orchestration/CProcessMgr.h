// One workload process: its launch, its output reader thread and its termination.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "platform/ProcessLauncher.h"

namespace calyra {

class LogTarget;

// How long the reader waits for output or its stop event before looking again.
inline constexpr uint32_t kReaderPollIntervalMs = 100;
// The largest piece of output the reader forwards at once.
inline constexpr size_t kOutputPieceBytes = 255;

// One workload process: launches it, forwards its output from a reader thread and closes the
// reader and the pipe again. Ending the process is the owning list's job (TerminateAll); Close
// and the destructor never end it.
class CProcessMgr {
 public:
  CProcessMgr(uint32_t cpu, uint32_t core, ProcessLauncher& launcher = HostProcessLauncher());
  CProcessMgr(const CProcessMgr&) = delete;
  CProcessMgr& operator=(const CProcessMgr&) = delete;
  virtual ~CProcessMgr();

  // Wakes the reader, waits for it to end and closes the pipe. Harmless when repeated.
  virtual void Close();
  // One piece of workload output, or one error line; the base class drops both.
  virtual void OnOutput(std::string_view text);
  virtual void OnErrorOutput(std::string_view text);
  // Reports `text` with the calling thread's errno and its system text through OnErrorOutput.
  virtual void ReportLastError(std::string_view text);

  // Starts the process, and with `redirectOutput` its reader; false (reported) on failure.
  bool Launch(const std::string& commandLine, const ChildEnvironment& environment = {});
  // The process-creation step of Launch; reports its own failure through OnOutput.
  bool LaunchChildProcess(const std::string& commandLine, const ChildEnvironment& environment);
  // Ends the child at once and collects it, also when it had ended by itself.
  void TerminateProcess();
  // TerminateProcess for many: every child is signalled before any is waited for.
  static void TerminateProcesses(const std::vector<CProcessMgr*>& processes);
  // True once the child has ended without being terminated; `cause` says how.
  bool HasEnded(std::string& cause);
  // Lets the held process run once its launch loop has ended.
  void ReleaseProcess();

  // The parent's end of the output pipe together with the reader's stop event (the child's stdin
  // is /dev/null, so there is no input end to keep). Only for a redirected launch.
  std::unique_ptr<OutputPipe> stdoutRead;
  // Process id, which on Linux is also the handle; kept until the child has been collected so
  // that it can always be reaped.
  int processId = 0;
  bool redirectOutput = false;
  std::thread readerThread;
  std::thread::id readerThreadId;
  uint32_t pollIntervalMs = kReaderPollIntervalMs;
  LogTarget* logTarget = nullptr;  // not owned; none drops the output
  uint32_t cpu = 0;
  uint32_t core = 0;

 private:
  bool StartReader();
  void ReadOutput();

  ProcessLauncher& launcher_;
};

}  // namespace calyra
