// A clock that moves only when a test says so.
#pragma once

#include <atomic>
#include <cstdint>

#include "platform/Clock.h"

namespace calyra::test {

// Time that moves only when a test says so.
class ManualClock final : public Clock {
 public:
  explicit ManualClock(uint64_t startMicroseconds = 1'000'000) : now_(startMicroseconds) {}
  uint64_t NowMicroseconds() override { return now_.load(); }
  void AdvanceSeconds(double seconds) { now_ += static_cast<uint64_t>(seconds * 1e6); }
  void AdvanceMicroseconds(uint64_t microseconds) { now_ += microseconds; }

 private:
  std::atomic<uint64_t> now_;
};

}  // namespace calyra::test
