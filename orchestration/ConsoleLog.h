// The console tool's message target: plain lines on standard output, one message at a time.
#pragma once

#include <mutex>
#include <ostream>

#include "orchestration/LogTarget.h"

namespace calyra {

// The console tool's messages: plain text on its standard output, without time stamp or colour.
// Several test threads print at once, so each message is written whole.
class ConsoleLog final : public LogTarget {
 public:
  explicit ConsoleLog(std::ostream& out) : out_(out) {}
  void AddLine(std::string_view text, LogColor color = LogColor::kDefault) override;

 private:
  std::ostream& out_;
  std::mutex mutex_;
};

}  // namespace calyra
