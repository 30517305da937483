// How a usage is rounded and capped before the Monitor and the Graph show it.
#pragma once

#include <algorithm>
#include <cmath>

namespace calyra {

inline constexpr double kRoundUpUsage = 99.0;
inline constexpr double kFullUsage = 100.0;

// A usage of 99 % or more is rounded up to the next whole percent.
inline double RoundedUsage(double usage) {
  return usage >= kRoundUpUsage ? std::ceil(usage) : usage;
}

// A usage as the Monitor shows it: rounded up from 99 %, and nothing above 100 %.
inline double ShownUsage(double usage) { return std::min(RoundedUsage(usage), kFullUsage); }

}  // namespace calyra
