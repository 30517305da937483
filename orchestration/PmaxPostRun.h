// Seed and value of the maximum-power test's random post-spike time.
#pragma once

#include <chrono>
#include <cstdint>

namespace calyra {

// Seed of the random post-spike time: the seconds since the epoch (low 32 bits) plus the date's
// years since 1900, month (0 to 11) and day of the month, plus 1901.
uint32_t PostRunSeed(std::chrono::system_clock::time_point now);

// A post-spike time of 1 to 29 whole seconds, in ms.
int32_t RandomPostRunMs(uint32_t seed);

}  // namespace calyra
