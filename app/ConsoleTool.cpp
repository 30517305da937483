#include "app/ConsoleTool.h"

#include "app/Startup.h"
#include "app/SystemModel.h"
#include "cli/CommandLineOptions.h"
#include "cli/CommandLineRun.h"
#include "cli/StopSignalThread.h"
#include "cli/Usage.h"
#include "orchestration/LeftoverWorkloads.h"
#include "orchestration/TestConfiguration.h"
#include "platform/SignalWatch.h"

namespace calyra {

ConsoleMachine ConsoleMachineOf(const SystemModel& model) {
  ConsoleMachine machine;
  for (uint32_t p = 0; p < model.packageCount(); ++p) {
    machine.push_back({&model.cpu(p), &model.sampler(p), &model.mem(p), &model.memoryInfo(p)});
  }
  return machine;
}

int RunConsoleTool(const std::vector<std::string>& arguments, SystemModel& model,
                   ProcessTable& processes, std::ostream& console) {
  // Caught from here on; one that arrives while the options are read waits in the watch.
  std::unique_ptr<SignalWatch> watch = WatchStopSignals();
  CommandLineSettings& settings = CommandLineSettings::instance();
  const bool samplePart = model.packageCount() > 0 && model.cpu(0).isSamplePart();
  const CommandLineOutcome outcome = ReadCommandLineOptions(
      arguments, model.packageCount(), samplePart, settings, console);

  CommandLineSession session(CommandLineServices{.machine = ConsoleMachineOf(model),
                                                 .settings = settings,
                                                 .config = TestConfiguration::instance(),
                                                 .processes = processes,
                                                 .console = console});
  {
    const StopSignalThread signals(std::move(watch), session);
    if (outcome == CommandLineOutcome::kRun) {
      TerminateLeftoverWorkloads(processes);
      RunCommandLine(session);
    } else {
      PrintUsage(samplePart, console);
    }
    ShutdownCommandLine(session);
  }
  if (session.Interrupted() || outcome != CommandLineOutcome::kInvalid) return kExitSuccess;
  return kExitUsageError;
}

}  // namespace calyra
