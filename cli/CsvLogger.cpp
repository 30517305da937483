#include "cli/CsvLogger.h"

#include <utility>

#include "cli/CsvFile.h"
#include "hardware/PackageTick.h"
#include "orchestration/LogTarget.h"
#include "orchestration/TextFormat.h"

namespace calyra {

namespace {

constexpr std::chrono::milliseconds kWarmUpStep{200};
constexpr std::chrono::milliseconds kRowInterval{1000};

bool OpenLog(CsvFile& file, const std::string& name, LogTarget& console) {
  if (file.Open(name)) return true;
  console.AddLine(FormatText("Error creating log file: %s\n", name.c_str()));
  return false;
}

// A write the system refused (a full disk, an I/O error) ends the logging: said once, and the
// test goes on without it.
bool Written(bool written, const CsvFile& file, const std::string& name, LogTarget& console) {
  if (!written) {
    console.AddLine(
        FormatText("Error writing log file: %s\n", (name + ": " + file.Failure()).c_str()));
  }
  return written;
}

}  // namespace

CsvLogger::CsvLogger(const ConsoleMachine& machine, LogRecords records, std::string logPath,
                     uint32_t logLevel, LogTarget& console, LocalClock localTime, Pause pause,
                     StopFlag& stop)
    : machine_(machine),
      records_(std::move(records)),
      logPath_(std::move(logPath)),
      logLevel_(logLevel),
      console_(console),
      localTime_(std::move(localTime)),
      pause_(std::move(pause)),
      stop_(stop) {}

void CsvLogger::Run() {
  const std::string stamp = TimeStamp(localTime_());
  const std::string cpuName = CpuLogFileName(logPath_, stamp);
  const std::string memName = MemLogFileName(logPath_, stamp);
  CsvFile cpuLog;
  CsvFile memLog;
  if (!OpenLog(cpuLog, cpuName, console_)) return;
  if (!OpenLog(memLog, memName, console_)) return;
  if (!Written(cpuLog.Write(kCpuLogHeader), cpuLog, cpuName, console_)) return;
  if (!Written(memLog.Write(kMemLogHeader), memLog, memName, console_)) return;
  if (!WarmUp()) return;
  while (!stop_.Raised()) {
    for (uint32_t p = 0; p < records_.size(); ++p) {
      const bool cpuWritten =
          WriteCpuRows(machine_, p, records_[p].cpu, logLevel_, TimeStamp(localTime_()), cpuLog);
      if (!Written(cpuWritten, cpuLog, cpuName, console_)) return;
      const bool memWritten =
          WriteMemRows(machine_, p, records_[p].memory, logLevel_, TimeStamp(localTime_()), memLog);
      if (!Written(memWritten, memLog, memName, console_)) return;
    }
    if (pause_(stop_, kRowInterval)) return;
  }
}

bool CsvLogger::WarmUp() {
  for (uint32_t p = 0; p < records_.size(); ++p) {
    SamplePackageTick(*machine_[p].sampler, records_[p].cpu);
    if (pause_(stop_, kWarmUpStep)) return false;
    SamplePackageTick(*machine_[p].sampler, records_[p].cpu);
    for (int read = 0; read < 2; ++read) {
      if (pause_(stop_, kWarmUpStep)) return false;
      SampleMemoryTick(*machine_[p].memoryInfo, records_[p].memory,
                       machine_[p].memoryInfo->hasMemoryBuffers());
    }
    if (pause_(stop_, kWarmUpStep)) return false;
  }
  return true;
}

}  // namespace calyra
