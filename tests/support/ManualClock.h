#pragma once

#include <atomic>
#include <cstdint>

#include "platform/Clock.h"

namespace calyra::test {

// Time that moves only when a test says so.
class ManualClock final : public Clock {
 public:
  explicit ManualClock(uint64_t startMicroseconds = 1'000'000) : now(startMicroseconds) {}
  uint64_t NowMicroseconds() override { return now.load(); }
  void advanceSeconds(double seconds) { now += static_cast<uint64_t>(seconds * 1e6); }
  void advanceMicroseconds(uint64_t microseconds) { now += microseconds; }

 private:
  std::atomic<uint64_t> now;
};

}  // namespace calyra::test
