#include "orchestration/ProcessManager.h"

#include "orchestration/CProcessMgrCLY.h"

namespace calyra {

bool StartProcess(WorkloadList& list, uint32_t cpu, uint32_t core, const std::string& commandLine,
                  LogTarget* logTarget, bool redirectOutput, bool outputEnabled,
                  const WorkloadEnvironment& environment) {
  auto process = std::make_unique<CProcessMgrCLY>(cpu, core);
  process->logTarget = logTarget;
  process->redirectOutput = redirectOutput;
  process->outputEnabled = outputEnabled;
  if (!process->Launch(commandLine, environment)) return false;
  list.push_back(std::move(process));
  return true;
}

void ReleaseWorkloads(WorkloadList& list) {
  for (const auto& process : list) process->ReleaseProcess();
}

void TerminateAll(WorkloadList& list) {
  // Close never ends a child, so each is killed and collected first.
  for (const auto& process : list) {
    process->TerminateProcess();
    process->Close();
  }
  while (!list.empty()) list.pop_back();
}

}  // namespace calyra
