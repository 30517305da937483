// The time source of sampling and of the simulated server, and the host's monotonic clock.
#pragma once

#include <cstdint>

namespace calyra {

// Source of time for sampling and for the simulated server, so tests can drive time by hand.
class Clock {
 public:
  virtual ~Clock() = default;
  // Microseconds since an arbitrary fixed origin; never goes backwards.
  virtual uint64_t NowMicroseconds() = 0;
};

// The host's monotonic clock.
class SteadyClock final : public Clock {
 public:
  uint64_t NowMicroseconds() override;
};

}  // namespace calyra
