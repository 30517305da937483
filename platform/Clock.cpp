// The host's monotonic clock in microseconds.
#include "platform/Clock.h"

#include <chrono>

namespace calyra {

uint64_t SteadyClock::NowMicroseconds() {
  const auto now = std::chrono::steady_clock::now().time_since_epoch();
  return static_cast<uint64_t>(std::chrono::duration_cast<std::chrono::microseconds>(now).count());
}

}  // namespace calyra
