// A message target that records lines and their colours.
#pragma once

#include <mutex>
#include <string>
#include <vector>

#include "orchestration/LogTarget.h"

namespace calyra::test {

// Message lines as they were added, with their colours.
class RecordingLog final : public LogTarget {
 public:
  struct Line {
    std::string text;
    LogColor color;
  };

  void AddLine(std::string_view text, LogColor color = LogColor::kDefault) override {
    const std::lock_guard<std::mutex> lock(mutex);
    lines.push_back({std::string(text), color});
  }

  std::vector<std::string> Texts() {
    const std::lock_guard<std::mutex> lock(mutex);
    std::vector<std::string> result;
    for (const Line& line : lines) result.push_back(line.text);
    return result;
  }

  std::mutex mutex;
  std::vector<Line> lines;
};

}  // namespace calyra::test
