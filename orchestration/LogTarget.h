// Where messages go, with their colour; implementations must be thread-safe.
#pragma once

#include <string_view>

namespace calyra {

// Colour of a message line.
enum class LogColor { kDefault = 0, kBlue = 1, kRed = 2, kBlack = 3 };

// Where the windowed program's messages go (the Activity Window); it adds the time stamp.
// Reader threads call it concurrently, so implementations must be thread-safe.
class LogTarget {
 public:
  virtual ~LogTarget() = default;
  virtual void AddLine(std::string_view text, LogColor color = LogColor::kDefault) = 0;
};

}  // namespace calyra
