// The list of one owner's running workload processes and what is done to all of them.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace calyra {

class LogTarget;
class CProcessMgrCLY;

// The running workload processes of one owner, in launch order; each object owned by exactly
// one list.
// CProcessMgrCLY is declared in orchestration/CProcessMgrCLY.h, which every owner that destroys
// a list includes.
using WorkloadList = std::vector<std::unique_ptr<CProcessMgrCLY>>;

// Extra environment settings a workload is started with (name, value).
using WorkloadEnvironment = std::vector<std::pair<std::string, std::string>>;

// Starts one workload labelled (cpu, core): the executable is the first word of the command line
// and is found beside calyra or in the installed ../libexec/calyra, nowhere else. With
// `redirectOutput` its output goes, piece by piece, to `logTarget` (when `outputEnabled`).
// The process starts held (ReleaseWorkloads lets it run). Appends the object to `list` and
// returns true; on failure nothing is appended.
bool StartProcess(WorkloadList& list, uint32_t cpu, uint32_t core, const std::string& commandLine,
                  LogTarget* logTarget, bool redirectOutput, bool outputEnabled,
                  const WorkloadEnvironment& environment = {});

// Processes start held, so that those already running do not hold up the next launches; a
// launcher calls this once its loop has started them all.
void ReleaseWorkloads(WorkloadList& list);

// Ends every process of the list, reaps it, stops its reader and empties the list.
// Processes that ended by themselves are reaped too, so no zombie survives. All are signalled
// before any is waited for, so they end side by side.
void TerminateAll(WorkloadList& list);

// Reports, once each, the processes of the list that have ended by themselves (exited, crashed
// or killed from outside), in red: "Workload ended unexpectedly: CPU:%02d CORE:%02d LP:%02d, %s"
// with how they ended. They stay listed, so TerminateAll still collects them.
void ReportEndedWorkloads(WorkloadList& list, LogTarget& log);

// The line that follows "StartProcess() failed." for a launch of `commandLine` that failed with
// the system error `cause`: the executable and why it could not be started, naming the files
// expected where, or the file refused and why.
std::string LaunchFailureLine(const std::string& commandLine, int cause);

}  // namespace calyra
