// The console test threads' message target, silent once the shutdown has begun.
#pragma once

#include "cli/StopFlag.h"
#include "orchestration/LogTarget.h"

namespace calyra {

// The test threads' messages. Once the shutdown has begun they are dropped: a launch the
// shutdown refused is not a failure to report, and the clock's last line stays the last.
class StoppableLog final : public LogTarget {
 public:
  StoppableLog(LogTarget& out, const StopFlag& stop) : out_(out), stop_(stop) {}
  void AddLine(std::string_view text, LogColor color = LogColor::kDefault) override {
    if (!stop_.Raised()) out_.AddLine(text, color);
  }

 private:
  LogTarget& out_;
  const StopFlag& stop_;
};

}  // namespace calyra
