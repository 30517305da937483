// Rows of the console's CPU and memory CSV logs, and the logs' file names.
#include "cli/CsvLog.h"

#include "cli/CsvFile.h"
#include "hardware/CPU.h"
#include "hardware/MEM.h"
#include "hardware/PackageSampler.h"
#include "hardware/PackageTick.h"
#include "orchestration/TextFormat.h"

namespace calyra {

namespace {

// Sampled frequencies are in hertz and the rows give megahertz: 3.2e9 Hz is written as 3200.
constexpr double kHzPerMHz = 1e6;
// Controller 0 numbers its channels from 0, every other controller from 2.
constexpr uint32_t kOtherControllerChannelBase = 2;

// Packs the three flags into one code with weights 1, 2 and 4, so with flags of 1 a thermal and a
// critical flag give 1 + 4 = 5.
unsigned ThermalStatus(const ThreadMetrics& core) {
  return static_cast<unsigned>(core.thermalFlag + 2 * core.prochotFlag + 4 * core.criticalFlag);
}

// Integer mean of the package's populated DIMMs over all controllers; 0 when they sum to 0.
unsigned AverageDimmTemperature(const MEM& mem) {
  unsigned sum = 0;
  unsigned count = 0;
  for (const MemoryController& controller : mem.controllers) {
    for (const MemoryChannel& channel : controller.channels) {
      for (const DimmSlot& dimm : channel.dimms) {
        if (!dimm.populated) continue;
        sum += static_cast<unsigned>(dimm.temperature);
        ++count;
      }
    }
  }
  // Division truncates: populated DIMMs at 40 and 45 give 85 / 2 = 42. A zero sum also covers a
  // package with no populated DIMM, where count stays 0.
  return sum != 0 ? sum / count : 0;
}

}  // namespace

// Plain concatenation, e.g. a path "logs/" gives "logs/" + stamp + "_CLY-CPU.csv"; the memory log
// differs only in its suffix.
std::string CpuLogFileName(const std::string& logPath, const std::string& stamp) {
  return logPath + FormatText("%s_CLY-CPU.csv", stamp.c_str());
}

std::string MemLogFileName(const std::string& logPath, const std::string& stamp) {
  return logPath + FormatText("%s_CLY-MEM.csv", stamp.c_str());
}

// Entry p of the result belongs to package p, which the row functions and the logger's loops rely
// on when they index both by the same number. Every CPU record is sized by its package's logical
// processor count and sampled before any memory record is.
LogRecords CreateLogRecords(const ConsoleMachine& machine) {
  LogRecords records;
  for (uint32_t p = 0; p < machine.size(); ++p) {
    records.push_back({PackageMetrics(machine[p].cpu->LogicalProcessorCount()), MemoryMetrics{}});
    // Samples the record already in the vector, so the measured state stays with the record that
    // is returned.
    SamplePackageTick(*machine[p].sampler, records.back().cpu);
  }
  // Runs only after every package has its entry, so records[p] exists for each p here.
  for (uint32_t p = 0; p < machine.size(); ++p)
    SampleMemoryTick(*machine[p].memoryInfo, records[p].memory,
                     machine[p].memoryInfo->hasMemoryBuffers());
  return records;
}

std::string CpuRows(const ConsoleMachine& machine, uint32_t package, const PackageMetrics& metrics,
                    uint32_t logLevel, const std::string& stamp) {
  CPU& cpu = *machine[package].cpu;
  // One power rate for the package row, repeated with the package voltage on every thread row.
  const double power = metrics.powerTrack.rate;
  // The processor object hands out the margin already decoded into degrees.
  std::string rows =
      FormatText(csv::kCpuPackageRow, stamp.c_str(), package, metrics.maxFrequency / kHzPerMHz,
                 machine[package].sampler->uncoreFrequency() / kHzPerMHz, metrics.averageUsage,
                 static_cast<unsigned>(metrics.packageTemperature),
                 static_cast<unsigned>(metrics.packageReadout), metrics.voltage, power,
                 static_cast<unsigned>(metrics.ThermalStatusCode()), cpu.thermalMarginRaw());
  // Below the detailed level the result is the single package row.
  if (logLevel < kDetailedLogLevel) return rows;
  for (uint32_t i = 0; i < metrics.threads.size(); ++i) {
    // Place turns logical index i into its core and thread; frequency and usage come from entry i,
    // but temperature, readout and thermal status from the core's entry, so threads of one core
    // share them.
    const auto [core, thread] = cpu.Place(i);
    // No row is written for the first index whose core has no entry, nor for any index after it.
    if (core >= metrics.threads.size()) break;
    const ThreadMetrics& coreEntry = metrics.threads[core];
    rows += FormatText(csv::kCpuThreadRow, stamp.c_str(), package, core, thread,
                       metrics.threads[i].frequency / kHzPerMHz, metrics.threads[i].usage,
                       static_cast<unsigned>(coreEntry.coreTemperature),
                       static_cast<unsigned>(coreEntry.coreReadout), metrics.voltage, power,
                       ThermalStatus(coreEntry));
  }
  return rows;
}

std::string MemRows(const ConsoleMachine& machine, uint32_t package, const MemoryMetrics& metrics,
                    uint32_t logLevel, const std::string& stamp) {
  const MEM& mem = *machine[package].mem;
  std::string rows = FormatText(csv::kMemPackageRow, stamp.c_str(), package,
                                AverageDimmTemperature(mem), metrics.dramPowerTrack.rate);
  if (logLevel < kDetailedLogLevel) return rows;
  for (uint32_t m = 0; m < mem.controllers.size(); ++m) {
    const MemoryController& controller = mem.controllers[m];
    for (uint32_t n = 0; n < controller.channels.size(); ++n) {
      // Example: controller 1, its second channel (n = 1), is logged as channel 3.
      const uint32_t channel = m == 0 ? n : n + kOtherControllerChannelBase;
      const std::vector<DimmSlot>& dimms = controller.channels[n].dimms;
      // d counts every slot of the channel, populated or not, so a DIMM keeps its slot number: a
      // channel with only slot 1 populated logs DIMM 1.
      for (uint32_t d = 0; d < dimms.size(); ++d) {
        if (!dimms[d].populated) continue;
        rows += FormatText(csv::kMemDimmRow, stamp.c_str(), package, channel, d,
                           static_cast<unsigned>(dimms[d].temperature));
      }
    }
  }
  return rows;
}

bool WriteCpuRows(const ConsoleMachine& machine, uint32_t package, PackageMetrics& metrics,
                  uint32_t logLevel, const std::string& stamp, CsvFile& file) {
  // Samples into the caller's record first, so the rows describe this tick and its rates cover the
  // time since that record's previous sample.
  SamplePackageTick(*machine[package].sampler, metrics);
  return file.Write(CpuRows(machine, package, metrics, logLevel, stamp));
}

bool WriteMemRows(const ConsoleMachine& machine, uint32_t package, MemoryMetrics& metrics,
                  uint32_t logLevel, const std::string& stamp, CsvFile& file) {
  PackageMemoryInfo& info = *machine[package].memoryInfo;
  // Same order as the CPU side: sample, then format and write.
  SampleMemoryTick(info, metrics, info.hasMemoryBuffers());
  return file.Write(MemRows(machine, package, metrics, logLevel, stamp));
}

}  // namespace calyra
