// The console's log thread: opens both CSV files and writes a row set once a second.
#include "cli/CsvLogger.h"

#include <utility>

#include "cli/CsvFile.h"
#include "hardware/PackageTick.h"
#include "metrics/TickPublisher.h"
#include "orchestration/LogTarget.h"
#include "orchestration/TextFormat.h"

namespace calyra {

namespace {

constexpr std::chrono::milliseconds kWarmUpStep{200};
constexpr std::chrono::seconds kRowInterval{1};
// A tick this late means the log thread did not run meanwhile (the process was stopped, the
// machine suspended): rows for those seconds would be made up, so the beat starts again from now.
constexpr std::chrono::seconds kLongestCatchUp{10};

bool OpenLog(CsvFile& file, const std::string& name, LogTarget& console) {
  if (file.Open(name)) return true;
  console.AddLine(
      FormatText("Error creating log file: %s\n", (name + ": " + file.Failure()).c_str()));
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
                     TickClock ticks, StopFlag& stop, TickPublisher* publisher)
    : machine_(machine),
      records_(std::move(records)),
      logPath_(std::move(logPath)),
      logLevel_(logLevel),
      console_(console),
      localTime_(std::move(localTime)),
      pause_(std::move(pause)),
      ticks_(std::move(ticks)),
      stop_(stop),
      publisher_(publisher) {}

void CsvLogger::Run() {
  const std::string stamp = TimeStamp(localTime_());
  const std::string cpuName = CpuLogFileName(logPath_, stamp);
  const std::string memName = MemLogFileName(logPath_, stamp);
  CsvFile cpuLog;
  CsvFile memLog;
  if (!OpenLog(cpuLog, cpuName, console_)) return;
  created_.push_back(cpuName);
  if (!OpenLog(memLog, memName, console_)) return;
  created_.push_back(memName);
  if (!Written(cpuLog.Write(csv::kCpuLogHeader), cpuLog, cpuName, console_)) return;
  if (!Written(memLog.Write(csv::kMemLogHeader), memLog, memName, console_)) return;
  if (!WarmUp()) return;
  // Tick k is due k seconds after the first on the monotonic clock and stamped k seconds after
  // the first's stamp. A tick that comes late is taken at once and keeps its own stamp, so the
  // rows stay one second apart: no second is skipped and none is written twice.
  auto firstTick = ticks_.now();
  LocalTime firstStamp = localTime_();
  int64_t tick = 0;
  while (!stop_.Raised()) {
    if (!WriteRows(TimeStamp(AddSeconds(firstStamp, tick)), cpuLog, cpuName, memLog, memName))
      return;
    ++tick;
    const auto due = firstTick + tick * kRowInterval;
    if (ticks_.waitUntil(stop_, due)) return;
    if (ticks_.now() - due < kLongestCatchUp) continue;
    const LocalTime last = AddSeconds(firstStamp, tick - 1);
    const LocalTime now = localTime_();
    firstStamp = SecondsBetween(last, now) > 0 ? now : AddSeconds(last, 1);
    firstTick = ticks_.now();
    tick = 0;
  }
}

bool CsvLogger::WriteRows(const std::string& stamp, CsvFile& cpuLog, const std::string& cpuName,
                          CsvFile& memLog, const std::string& memName) {
  for (uint32_t p = 0; p < records_.size(); ++p) {
    const bool cpuWritten = WriteCpuRows(machine_, p, records_[p].cpu, logLevel_, stamp, cpuLog);
    if (!Written(cpuWritten, cpuLog, cpuName, console_)) return false;
    const bool memWritten = WriteMemRows(machine_, p, records_[p].memory, logLevel_, stamp, memLog);
    if (!Written(memWritten, memLog, memName, console_)) return false;
  }
  ++rowSets_;
  if (publisher_ != nullptr) {
    for (uint32_t p = 0; p < records_.size(); ++p) {
      publisher_->Read(p, records_[p].cpu, records_[p].memory);
    }
    publisher_->Publish(UnixSeconds());
  }
  return true;
}

bool CsvLogger::WarmUp() {
  // One warm-up for every package, so the first row comes as soon on a machine of many packages
  // as on one.
  for (uint32_t p = 0; p < records_.size(); ++p)
    SamplePackageTick(*machine_[p].sampler, records_[p].cpu);
  if (pause_(stop_, kWarmUpStep)) return false;
  for (uint32_t p = 0; p < records_.size(); ++p)
    SamplePackageTick(*machine_[p].sampler, records_[p].cpu);
  for (int read = 0; read < 2; ++read) {
    if (pause_(stop_, kWarmUpStep)) return false;
    for (uint32_t p = 0; p < records_.size(); ++p) {
      SampleMemoryTick(*machine_[p].memoryInfo, records_[p].memory,
                       machine_[p].memoryInfo->hasMemoryBuffers());
    }
  }
  return !pause_(stop_, kWarmUpStep);
}

}  // namespace calyra
