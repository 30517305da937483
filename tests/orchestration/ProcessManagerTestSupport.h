// What the process-manager tests share: a waitable log, the echo helper, labels and patterns.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <cstdio>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "orchestration/LogTarget.h"

namespace calyra::test {

// Only bounds a hang; every wait normally ends as soon as the lines arrive.
inline constexpr auto kOutputPatience = std::chrono::seconds(10);

// The helper program the tests start as a workload; it lies beside the test executable.
inline constexpr const char* kEchoChild = "echo_child";

// A message log that reader threads fill and the test waits on.
class WaitableLog final : public LogTarget {
 public:
  struct Line {
    std::string text;
    LogColor color;
  };

  void AddLine(std::string_view text, LogColor color = LogColor::kDefault) override {
    const std::lock_guard<std::mutex> lock(mutex_);
    lines_.push_back({std::string(text), color});
    added_.notify_all();
  }

  // The lines once `count` have arrived, or what came before the patience ran out.
  std::vector<Line> WaitForLines(size_t count) {
    std::unique_lock<std::mutex> lock(mutex_);
    added_.wait_for(lock, kOutputPatience, [&] { return lines_.size() >= count; });
    return lines_;
  }

  std::vector<Line> Lines() {
    const std::lock_guard<std::mutex> lock(mutex_);
    return lines_;
  }

 private:
  std::mutex mutex_;
  std::condition_variable added_;
  std::vector<Line> lines_;
};

inline std::string Label(uint32_t cpu, uint32_t core) {
  char label[64];
  std::snprintf(label, sizeof label, "CPU:%02u CORE:%02u LP:00 Process - ", cpu, core);
  return label;
}

// What the helper prints for "bytes N": a..z over and over.
inline std::string Pattern(size_t offset, size_t length) {
  std::string text;
  for (size_t i = offset; i < offset + length; ++i) text += static_cast<char>('a' + i % 26);
  return text;
}

}  // namespace calyra::test
