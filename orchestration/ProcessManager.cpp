// Releasing, ending and reporting the workloads of a list, and the launch-failure line.
#include "orchestration/ProcessManager.h"

#include <cerrno>
#include <system_error>

#include "orchestration/CProcessMgrCLY.h"
#include "orchestration/LogTarget.h"
#include "orchestration/TextFormat.h"
#include "platform/ProcessLauncher.h"

namespace calyra {

bool StartProcess(WorkloadList& list, uint32_t cpu, uint32_t core, const std::string& commandLine,
                  LogTarget* logTarget, bool redirectOutput, bool outputEnabled,
                  const WorkloadEnvironment& environment) {
  auto process = std::make_unique<CProcessMgrCLY>(cpu, core);
  process->logTarget = logTarget;
  process->redirectOutput = redirectOutput;
  process->outputEnabled = outputEnabled;
  if (!process->Launch(commandLine, environment)) {
    // The caller names the cause; the object's teardown must not change it.
    const int cause = errno;
    process.reset();
    errno = cause;
    return false;
  }
  list.push_back(std::move(process));
  return true;
}

void ReleaseWorkloads(WorkloadList& list) {
  for (const auto& process : list) process->ReleaseProcess();
}

void TerminateAll(WorkloadList& list) {
  // Close never ends a child, so all are killed and collected first. Waiting for each before
  // signalling the next would add up every process's teardown.
  std::vector<CProcessMgr*> processes;
  for (const auto& process : list) processes.push_back(process.get());
  CProcessMgr::TerminateProcesses(processes);
  for (const auto& process : list) process->Close();
  while (!list.empty()) list.pop_back();
}

void ReportEndedWorkloads(WorkloadList& list, LogTarget& log) {
  for (const auto& process : list) {
    std::string cause;
    if (process->endReported || !process->HasEnded(cause)) continue;
    process->endReported = true;
    log.AddLine(FormatText("Workload ended unexpectedly: CPU:%02d CORE:%02d LP:%02d, %s\n",
                           static_cast<int>(process->cpu), static_cast<int>(process->core),
                           static_cast<int>(process->lp), cause.c_str()),
                LogColor::kRed);
  }
}

std::string LaunchFailureLine(const std::string& commandLine, int cause) {
  const size_t start = commandLine.find_first_not_of(' ');
  const std::string executable =
      start == std::string::npos ? std::string()
                                 : commandLine.substr(start, commandLine.find(' ', start) - start);
  std::string reason;
  switch (cause) {
    case ENOENT:
    case EACCES:
    case EPERM:
      // Names the files expected or the one refused; a program found and still not started (a
      // script whose interpreter is missing) gets the system's text.
      reason = WorkloadLookupProblem(executable);
      if (reason.empty()) reason = std::generic_category().message(cause);
      break;
    case EAGAIN:
      reason = "the process limit is reached";
      break;
    default:
      reason = std::generic_category().message(cause);
      break;
  }
  return FormatText("Cannot start %s: %s\n", executable.c_str(), reason.c_str());
}

}  // namespace calyra
