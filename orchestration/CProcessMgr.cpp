// Launching one workload process, forwarding its output from a reader thread, and ending it.
#include "orchestration/CProcessMgr.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <system_error>

#include "orchestration/TextFormat.h"

namespace calyra {

namespace {

constexpr const char* kOpenProcessError = "ProcessMgr: Open Process error!\n";
constexpr const char* kLaunchFailedFormat = "ProcessMgr: LaunchChildProcess failed (ErrCode=%d)\n";
constexpr const char* kReadError = "ProcessMgr: Read stdout pipe error!\n";
constexpr const char* kLastErrorFormat = "ProcessMgr: %s (ERR:%u) - %s\n";

}  // namespace

CProcessMgr::CProcessMgr(uint32_t cpu, uint32_t core, ProcessLauncher& launcher)
    : cpu(cpu), core(core), launcher_(launcher) {}

CProcessMgr::~CProcessMgr() { Close(); }

void CProcessMgr::Close() {
  if (readerThread.joinable()) {
    stdoutRead->Stop();
    // The reader cannot wait for itself; it ends on the stop it has just been given and the
    // owner's own Close joins it.
    if (std::this_thread::get_id() == readerThreadId) return;
    readerThread.join();
  }
  stdoutRead.reset();
  readerThreadId = {};
}

void CProcessMgr::OnOutput(std::string_view) {}

void CProcessMgr::OnErrorOutput(std::string_view) {}

void CProcessMgr::ReportLastError(std::string_view text) {
  const int code = errno;
  const std::string systemText = std::generic_category().message(code);
  OnErrorOutput(FormatText(kLastErrorFormat, std::string(text).c_str(), static_cast<unsigned>(code),
                           systemText.c_str()));
}

bool CProcessMgr::Launch(const std::string& commandLine, const ChildEnvironment& environment) {
  bool result = LaunchChildProcess(commandLine, environment);
  if (result && redirectOutput) result = StartReader();
  if (!result) {
    // The caller names the cause too, so the report must not change it.
    const int cause = errno;
    ReportLastError(kOpenProcessError);
    errno = cause;
  }
  return result;
}

bool CProcessMgr::LaunchChildProcess(const std::string& commandLine,
                                     const ChildEnvironment& environment) {
  LaunchedProcess launched;
  const LaunchResult result = launcher_.Launch(commandLine, environment, redirectOutput, launched);
  if (result == LaunchResult::kStarted) {
    processId = launched.processId;
    stdoutRead = std::move(launched.output);
    return true;
  }
  // A pipe that could not be made is Launch's failure alone; only a failed start is named here.
  if (result == LaunchResult::kSpawnFailed) {
    const int code = errno;
    OnOutput(FormatText(kLaunchFailedFormat, code));
    // The report that follows names the same cause.
    errno = code;
  }
  return false;
}

void CProcessMgr::TerminateProcess() {
  launcher_.Terminate(processId);
  processId = 0;
}

void CProcessMgr::TerminateProcesses(const std::vector<CProcessMgr*>& processes) {
  // Processes of one list normally share one launcher; each launcher ends its own at once.
  std::vector<ProcessLauncher*> launchers;
  for (const CProcessMgr* process : processes) {
    if (std::find(launchers.begin(), launchers.end(), &process->launcher_) == launchers.end()) {
      launchers.push_back(&process->launcher_);
    }
  }
  for (ProcessLauncher* launcher : launchers) {
    std::vector<int> processIds;
    for (const CProcessMgr* process : processes) {
      if (&process->launcher_ == launcher) processIds.push_back(process->processId);
    }
    launcher->Terminate(processIds);
  }
  for (CProcessMgr* process : processes) process->processId = 0;
}

bool CProcessMgr::HasEnded(std::string& cause) { return launcher_.HasEnded(processId, cause); }

void CProcessMgr::ReleaseProcess() { launcher_.Release(processId); }

bool CProcessMgr::StartReader() {
  try {
    readerThread = std::thread([this] { ReadOutput(); });
  } catch (const std::system_error& error) {
    // Nobody could end a child whose launch is reported as failed, so it is ended here.
    const int code = error.code().value();
    TerminateProcess();
    stdoutRead.reset();
    errno = code;
    return false;
  }
  readerThreadId = readerThread.get_id();
  return true;
}

void CProcessMgr::ReadOutput() {
  const auto pollInterval = std::chrono::milliseconds(pollIntervalMs);
  char piece[kOutputPieceBytes];
  for (;;) {
    switch (stdoutRead->Wait(pollInterval)) {
      case PipeWait::kStopped:
        return;
      case PipeWait::kTimedOut:
        continue;
      case PipeWait::kFailed:
        ReportLastError(kReadError);
        return;
      case PipeWait::kReadable:
        break;
    }
    // Each piece goes on as read, not split into lines; after the child has ended this drains
    // what it left in the pipe until the end shows.
    size_t count = 0;
    switch (stdoutRead->Read(piece, sizeof piece, count)) {
      case PipeRead::kData:
        OnOutput(std::string_view(piece, count));
        break;
      case PipeRead::kEmpty:
        break;
      case PipeRead::kEnd:
        return;
      case PipeRead::kFailed:
        ReportLastError(kReadError);
        return;
    }
  }
}

}  // namespace calyra
