#include "cli/CsvLogger.h"

#include <utility>

#include "cli/CsvFile.h"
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
    console.AddLine(FormatText("Error writing log file: %s\n",
                               (name + ": " + file.Failure()).c_str()));
  }
  return written;
}

}  // namespace

CsvLogger::CsvLogger(const ConsoleMachine& machine, LogRecords records, std::string logPath,
                     uint32_t logLevel, LogTarget& console, LocalClock localTime, Pause pause,
                     StopFlag& stop)
    : machine(machine),
      records(std::move(records)),
      logPath(std::move(logPath)),
      logLevel(logLevel),
      console(console),
      localTime(std::move(localTime)),
      pause(std::move(pause)),
      stop(stop) {}

void CsvLogger::Run() {
  const std::string stamp = TimeStamp(localTime());
  const std::string cpuName = CpuLogFileName(logPath, stamp);
  const std::string memName = MemLogFileName(logPath, stamp);
  CsvFile cpuLog;
  CsvFile memLog;
  if (!OpenLog(cpuLog, cpuName, console)) return;
  if (!OpenLog(memLog, memName, console)) return;
  if (!Written(cpuLog.Write(kCpuLogHeader), cpuLog, cpuName, console)) return;
  if (!Written(memLog.Write(kMemLogHeader), memLog, memName, console)) return;
  if (!WarmUp()) return;
  while (!stop.Raised()) {
    for (uint32_t p = 0; p < records.size(); ++p) {
      const bool cpuWritten =
          WriteCpuRows(machine, p, records[p].cpu, logLevel, TimeStamp(localTime()), cpuLog);
      if (!Written(cpuWritten, cpuLog, cpuName, console)) return;
      const bool memWritten =
          WriteMemRows(machine, p, records[p].memory, logLevel, TimeStamp(localTime()), memLog);
      if (!Written(memWritten, memLog, memName, console)) return;
    }
    if (pause(stop, kRowInterval)) return;
  }
}

bool CsvLogger::WarmUp() {
  for (uint32_t p = 0; p < records.size(); ++p) {
    SampleCpu(machine, p, records[p].cpu);
    if (pause(stop, kWarmUpStep)) return false;
    SampleCpu(machine, p, records[p].cpu);
    for (int read = 0; read < 2; ++read) {
      if (pause(stop, kWarmUpStep)) return false;
      SampleMemory(machine, p, records[p].memory);
    }
    if (pause(stop, kWarmUpStep)) return false;
  }
  return true;
}

}  // namespace calyra
