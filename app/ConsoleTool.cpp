// The console tool after the banner: options, the run or the usage, and the shutdown.
#include "app/ConsoleTool.h"

#include "app/Startup.h"
#include "app/Version.h"
#include "cli/CommandLineOptions.h"
#include "cli/CommandLineRun.h"
#include "cli/RunText.h"
#include "cli/StopSignalThread.h"
#include "cli/Usage.h"
#include "hardware/CPU.h"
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

std::string JoinedCommandLine(const std::vector<std::string>& arguments) {
  std::string line = "calyra";
  for (const std::string& argument : arguments) line += " " + argument;
  return line;
}

std::string EndingText(const RunEnd& end) {
  if (end.noWorkloadStarted) return "no workload started";
  if (!end.lostLine.empty()) {
    std::string lost = end.lostLine;
    while (!lost.empty() && lost.back() == '\n') lost.pop_back();
    return end.interrupted ? "interrupted (Ctrl-C or a stop signal); " + lost : lost;
  }
  return end.interrupted ? "interrupted (Ctrl-C or a stop signal)" : kRunCompleted;
}

// The report of a run that wrote its logs, beside them; says where, or why not.
void WriteReportOfRun(const RunEnd& end, const SystemModel& model,
                      const CommandLineSettings& settings,
                      const std::vector<std::string>& arguments, const ReportWriter& write,
                      std::ostream& console) {
  if (end.logFiles.empty()) {
    console << "No run report: the run wrote no log.\n" << std::flush;
    return;
  }
  ReportRequest request{.files = end.logFiles, .output = {}, .facts = {}};
  RunFacts& facts = request.facts;
  facts.live = true;
  facts.packages = model.packageCount();
  for (uint32_t p = 0; p < model.packageCount(); ++p) {
    CPU& cpu = model.cpu(p);
    if (p == 0) facts.processor = cpu.BrandString();
    facts.cores += cpu.PackageCoreCount();
    facts.threads += cpu.LogicalProcessorCount();
    facts.powerLimits[p] = cpu.powerLimit1();
  }
  constexpr double kBytesPerMiB = 1024.0 * 1024.0;
  facts.memoryBytes =
      static_cast<uint64_t>(model.Backend().Memory().TotalSystemMemoryMB() * kBytesPerMiB);
  facts.settings = SettingsBlock(settings);
  facts.commandLine = JoinedCommandLine(arguments);
  facts.ending = EndingText(end);
  facts.workloadsLost = end.workloadsLost;
  std::string written;
  std::string error;
  if (write && write(request, written, error)) {
    console << "Report: " << written << "\n" << std::flush;
  } else {
    console << "Error: Cannot write the run report: " << error << ".\n" << std::flush;
  }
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
                   ProcessTable& processes, const ReportWriter& writeReport,
                   std::ostream& console) {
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
        BuildInfo{.version = kProgramVersion, .platform = std::string(model.Backend().Name())});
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
    const bool loadLost = runs && ReportLoadLost(session);
    const bool logEmpty = runs && ReportLogWithoutRows(session);
    if (runs && settings.report) {
      WriteReportOfRun(EndOfRun(session), model, settings, arguments, writeReport, console);
    }
    if (loadLost || logEmpty) return kExitWithoutLoad;
  }
  if (session.Interrupted() || outcome != CommandLineOutcome::kInvalid) return kExitSuccess;
  return kExitUsageError;
}

}  // namespace calyra
