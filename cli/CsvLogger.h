#pragma once

#include <cstdint>
#include <string>

#include "cli/ConsoleMachine.h"
#include "cli/CsvLog.h"
#include "cli/LocalTime.h"
#include "cli/StopFlag.h"

namespace calyra {

class LogTarget;

// The console tool's log thread: opens the two CSV files named from the path and the stamp of
// its start, warms the records up, then writes every package's rows once a second until `stop`
// is raised, or until a write fails, which it reports once. The files close when Run returns.
class CsvLogger {
 public:
  CsvLogger(const ConsoleMachine& machine, LogRecords records, std::string logPath,
            uint32_t logLevel, LogTarget& console, LocalClock localTime, Pause pause,
            StopFlag& stop);

  // The thread body.
  void Run();

 private:
  // False when the stop came during the warm-up.
  bool WarmUp();

  const ConsoleMachine& machine_;
  LogRecords records_;
  std::string logPath_;
  uint32_t logLevel_;
  LogTarget& console_;
  LocalClock localTime_;
  Pause pause_;
  StopFlag& stop_;
};

}  // namespace calyra
