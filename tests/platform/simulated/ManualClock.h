#pragma once

#include <atomic>
#include <cstdint>

#include "platform/Clock.h"

namespace calyra::testing {

// A clock that moves only when the test says so. Safe to read from several threads.
class ManualClock final : public Clock {
 public:
  explicit ManualClock(uint64_t start = 0) : now(start) {}
  uint64_t NowMicroseconds() override { return now.load(); }
  void Advance(uint64_t micros) { now.fetch_add(micros); }

 private:
  std::atomic<uint64_t> now;
};

}  // namespace calyra::testing
