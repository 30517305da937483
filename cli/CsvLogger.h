// The console tool's log thread, which writes the CSV files on the beat of a tick clock.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "cli/ConsoleMachine.h"
#include "cli/CsvLog.h"
#include "cli/StopFlag.h"
#include "orchestration/LocalTime.h"

namespace calyra {

class CsvFile;
class LogTarget;
class TickPublisher;

// The console tool's log thread: opens the two CSV files named from the path and the stamp of
// its start, warms the records up, then writes every package's rows once a second, on the beat of
// `ticks`, until `stop` is raised, or until a write fails, which it reports once. The files close
// when Run returns. With a publisher, every row set's records also go to the metrics endpoint, so
// it serves the tick the CSV holds.
class CsvLogger {
 public:
  CsvLogger(const ConsoleMachine& machine, LogRecords records, std::string logPath,
            uint32_t logLevel, LogTarget& console, LocalClock localTime, Pause pause,
            TickClock ticks, StopFlag& stop, TickPublisher* publisher = nullptr);

  // The thread body.
  void Run();
  // The files Run created; read once it has returned.
  const std::vector<std::string>& CreatedFiles() const { return created_; }
  // How many row sets Run wrote; read once it has returned.
  uint64_t RowSetsWritten() const { return rowSets_; }

 private:
  // False when the stop came during the warm-up.
  bool WarmUp();
  // Writes every package's rows with one stamp; false when a write failed.
  bool WriteRows(const std::string& stamp, CsvFile& cpuLog, const std::string& cpuName,
                 CsvFile& memLog, const std::string& memName);

  const ConsoleMachine& machine_;
  LogRecords records_;
  std::string logPath_;
  uint32_t logLevel_;
  LogTarget& console_;
  LocalClock localTime_;
  Pause pause_;
  TickClock ticks_;
  StopFlag& stop_;
  TickPublisher* publisher_;
  std::vector<std::string> created_;
  uint64_t rowSets_ = 0;
};

}  // namespace calyra
