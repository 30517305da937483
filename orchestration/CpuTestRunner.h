// The processor test's launcher, its launch context and the process starter tests replace.
#pragma once

#include <cstdint>
#include <functional>
#include <mutex>
#include <string>

#include "orchestration/ProcessManager.h"
#include "orchestration/TestMachine.h"

namespace calyra {

class LogTarget;
class TestConfiguration;
struct CommandLineSettings;

// Result of every launcher.
inline constexpr int kLaunchStarted = 0;
inline constexpr int kLaunchFailed = 1;
inline constexpr int kLaunchNothingSelected = 2;

using ProcessStarter = std::function<bool(WorkloadList& list, uint32_t cpu, uint32_t core,
                                          const std::string& commandLine, LogTarget* logTarget,
                                          bool redirectOutput, bool outputEnabled)>;

// StartProcess; tests stand in their own to see the command lines.
ProcessStarter DefaultProcessStarter();

// What a launcher starts workloads with: the machine, the list that owns them, where its
// messages go and how a process is started. `nearTdp` runs after the TDP workloads are
// launched, when the caller wants it. When other threads change the list too (a shutdown's
// TerminateAll, another launcher), `listMutex` is the lock they all hold meanwhile; the starter
// takes it itself. `packageStarting`, when given, is told each package before its launches.
struct LaunchContext {
  const TestMachine& machine;
  WorkloadList& workloads;
  LogTarget& log;
  std::function<void()> nearTdp;
  ProcessStarter startProcess = DefaultProcessStarter();
  std::mutex* listMutex = nullptr;
  std::function<void(uint32_t package)> packageStarting = {};
};

// Launches one workload through the context's starter; a failure is reported in red with its
// cause. False when it failed.
bool LaunchWorkload(const LaunchContext& context, uint32_t cpu, uint32_t core,
                    const std::string& commandLine, bool windowed, bool outputEnabled);

// Lets the context's held workloads run, under its list lock.
void ReleaseLaunched(const LaunchContext& context);

// Windowed program: one workload per selected logical processor of each selected package.
int StartCpuWorkloads(uint32_t test, const TestConfiguration& config, const LaunchContext& context);

// Console tool: packages and logical processors from the command-line masks.
int StartCpuWorkloadsCli(const CommandLineSettings& settings, const LaunchContext& context);

}  // namespace calyra
