// The console tool after the banner: options, the run or the usage, and the shutdown.
#include "app/ConsoleTool.h"

#include "app/Startup.h"
#include "cli/CommandLineOptions.h"
#include "cli/CommandLineRun.h"
#include "cli/StopSignalThread.h"
#include "cli/Usage.h"
#include "metrics/MetricsAddress.h"
#include "metrics/MetricsEndpoint.h"
#include "metrics/MetricsFeed.h"
#include "orchestration/LeftoverWorkloads.h"
#include "orchestration/SystemModel.h"
#include "orchestration/TestConfiguration.h"
#include "platform/Platform.h"
#include "platform/ProcessTable.h"
#include "platform/SignalWatch.h"

namespace calyra {

namespace {

// What a console start that runs no test (help, a usage error) sees of the host's processes:
// none, so its shutdown ends nothing, leftovers included.
class NoProcesses final : public ProcessTable {
 public:
  explicit NoProcesses(ProcessTable& host) : host_(host) {}
  std::vector<ProcessEntry> List() override { return {}; }
  bool Terminate(const ProcessEntry&) override { return false; }
  bool OpenPipes(int, std::vector<uint64_t>&) override { return false; }
  int OwnPid() override { return host_.OwnPid(); }
  uint32_t OwnUserId() override { return host_.OwnUserId(); }

 private:
  ProcessTable& host_;
};

// A run without its load fails as a start-up does.
constexpr int kExitWithoutLoad = kExitStartupFailure;

// The endpoint a run's -metrics asks for, serving `feed`; null, with the error line printed, when
// it cannot listen there.
std::unique_ptr<MetricsEndpoint> StartMetricsEndpoint(const std::string& text,
                                                      std::shared_ptr<MetricsFeed> feed,
                                                      std::ostream& console) {
  MetricsAddress address;
  std::string reason;
  std::unique_ptr<MetricsEndpoint> endpoint;
  // The parser has checked the text already.
  if (ParseMetricsAddress(text, address, reason)) {
    endpoint = MetricsEndpoint::Start(address, std::move(feed), reason);
  }
  if (!endpoint) console << "Error: Cannot serve -metrics: " << reason << ".\n" << std::flush;
  return endpoint;
}

}  // namespace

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
  const CommandLineOutcome outcome =
      ReadCommandLineOptions(arguments, model.packageCount(), samplePart, settings, console);

  NoProcesses noProcesses(processes);
  const bool runs = outcome == CommandLineOutcome::kRun;
  // Declared before the session, so the endpoint serves until its last workload has ended.
  std::shared_ptr<MetricsFeed> metrics;
  std::unique_ptr<MetricsEndpoint> endpoint;
  if (runs && !settings.metricsAddress.empty()) {
    metrics = std::make_shared<MetricsFeed>(
        BuildInfo{.version = kVersion, .platform = std::string(model.Backend().Name())});
    endpoint = StartMetricsEndpoint(settings.metricsAddress, metrics, console);
    if (!endpoint) return kExitUsageError;
  }
  CommandLineSession session(CommandLineServices{.machine = ConsoleMachineOf(model),
                                                 .settings = settings,
                                                 .config = TestConfiguration::instance(),
                                                 .processes = runs ? processes : noProcesses,
                                                 .console = console,
                                                 .metrics = metrics.get()});
  {
    const StopSignalThread signals(std::move(watch), session);
    if (runs) {
      TerminateLeftoverWorkloads(processes);
      RunCommandLine(session);
    } else {
      PrintUsage(samplePart, console);
    }
    ShutdownCommandLine(session);
    // Stopped by Ctrl-C or not, a run without its full load is no success.
    if (runs && ReportLoadLost(session)) return kExitWithoutLoad;
  }
  if (session.Interrupted() || outcome != CommandLineOutcome::kInvalid) return kExitSuccess;
  return kExitUsageError;
}

}  // namespace calyra
