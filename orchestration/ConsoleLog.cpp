// Writing the console tool's messages whole to standard output.
#include "orchestration/ConsoleLog.h"

namespace calyra {

void ConsoleLog::AddLine(std::string_view text, LogColor) {
  const std::lock_guard<std::mutex> lock(mutex_);
  out_ << text << std::flush;
}

}  // namespace calyra
