// Writes level-2 CSV logs of a simulated run, second by second on a manual clock, with the
// console's own row writer: the input of the report benchmark (bench/report).
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>

#include "app/ConsoleTool.h"
#include "cli/CsvFile.h"
#include "cli/CsvLog.h"
#include "hardware/PackageTick.h"
#include "orchestration/LocalTime.h"
#include "orchestration/SystemModel.h"
#include "platform/Clock.h"
#include "platform/simulated/ScriptedLoadSource.h"
#include "platform/simulated/SimulatedPlatform.h"

namespace {

using namespace calyra;

// Simulated time, moved one second per row set.
class StepClock final : public Clock {
 public:
  uint64_t NowMicroseconds() override { return now_; }
  void AdvanceSeconds(uint64_t seconds) { now_ += seconds * 1'000'000; }

 private:
  uint64_t now_ = 1'000'000;
};

// The load of second s: idle for the first tenth, TDP stress after it, with the memory streams
// of the odd hours, so every plot has something to show.
void SetLoad(ScriptedLoadSource& load, uint32_t processors, uint64_t s, uint64_t seconds) {
  constexpr uint64_t kSecondsPerHour = 3600;
  if (s == 0 || s == seconds / 10) {
    load.SetRange(
        0, processors,
        s == 0 ? ProcessorLoad{} : ProcessorLoad{.kind = LoadKind::kInteger, .busy = 1.0});
  }
  if (s > seconds / 10 && s % kSecondsPerHour == 0) {
    const bool memory = (s / kSecondsPerHour) % 2 == 1;
    load.SetRange(0, processors / 4,
                  memory ? ProcessorLoad{.kind = LoadKind::kMemory, .busy = 1.0, .traffic = 1.0}
                         : ProcessorLoad{.kind = LoadKind::kInteger, .busy = 1.0});
  }
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr,
                 "usage: report_log_writer SECONDS PREFIX  (writes PREFIX_CLY-CPU.csv, "
                 "PREFIX_CLY-MEM.csv of a 4x24x2 server)\n");
    return 2;
  }
  const uint64_t seconds = std::strtoull(argv[1], nullptr, 10);
  const std::string prefix = argv[2];
  SimulatedServerConfig config;
  config.shape = {.packages = 4, .coresPerPackage = 24, .threadsPerCore = 2};
  // The model lives to the program's end, so its clock does too.
  static StepClock clock;
  auto load = std::make_unique<ScriptedLoadSource>();
  ScriptedLoadSource& script = *load;
  SystemModel& model = SystemModel::instance();
  if (!model.initialize(std::make_unique<SimulatedPlatform>(config, &clock, std::move(load)))) {
    std::fprintf(stderr, "report_log_writer: the simulated server did not start\n");
    return 1;
  }
  const ConsoleMachine machine = ConsoleMachineOf(model);
  uint32_t processors = 0;
  for (const ConsolePackage& package : machine) processors += package.cpu->LogicalProcessorCount();

  CsvFile cpuLog;
  CsvFile memLog;
  if (!cpuLog.Open(prefix + "_CLY-CPU.csv") || !memLog.Open(prefix + "_CLY-MEM.csv")) {
    std::fprintf(stderr, "report_log_writer: %s\n", (cpuLog.Failure() + memLog.Failure()).c_str());
    return 1;
  }
  cpuLog.Write(csv::kCpuLogHeader);
  memLog.Write(csv::kMemLogHeader);
  LogRecords records = CreateLogRecords(machine);
  const LocalTime start{.year = 2026, .month = 12, .day = 14, .hour = 8};
  for (uint64_t s = 0; s < seconds; ++s) {
    SetLoad(script, processors, s, seconds);
    clock.AdvanceSeconds(1);
    const std::string stamp = TimeStamp(AddSeconds(start, static_cast<int64_t>(s)));
    for (uint32_t p = 0; p < machine.size(); ++p) {
      if (!WriteCpuRows(machine, p, records[p].cpu, kDetailedLogLevel, stamp, cpuLog) ||
          !WriteMemRows(machine, p, records[p].memory, kDetailedLogLevel, stamp, memLog)) {
        std::fprintf(stderr, "report_log_writer: %s\n",
                     (cpuLog.Failure() + memLog.Failure()).c_str());
        return 1;
      }
    }
  }
  return 0;
}
