// The random post-spike time of the maximum-power test and its seed.
#include "orchestration/PmaxPostRun.h"

#include <random>

namespace calyra {

namespace {

constexpr int kYearBase = 1900;
constexpr uint32_t kSeedOffset = 1901;
constexpr uint32_t kPostRunSeconds = 29;
constexpr int32_t kMsPerSecond = 1000;

}  // namespace

uint32_t PostRunSeed(std::chrono::system_clock::time_point now) {
  using namespace std::chrono;
  const auto seconds = duration_cast<std::chrono::seconds>(now.time_since_epoch()).count();
  // The standard library here has no time zones, so the date is the UTC one.
  const year_month_day date{floor<days>(now)};
  return static_cast<uint32_t>(seconds) +
         static_cast<uint32_t>(static_cast<int>(date.year()) - kYearBase) +
         (static_cast<unsigned>(date.month()) - 1) + static_cast<unsigned>(date.day()) +
         kSeedOffset;
}

int32_t RandomPostRunMs(uint32_t seed) {
  std::mt19937 generator(seed);
  const uint32_t draw = static_cast<uint32_t>(generator());
  return static_cast<int32_t>(draw % kPostRunSeconds + 1) * kMsPerSecond;
}

}  // namespace calyra
