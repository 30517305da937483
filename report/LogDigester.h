// Reduces the rows of a run's CPU and memory logs to the figures and series of its report.
#pragma once

#include <cstdint>
#include <map>
#include <string>

#include "report/LogReader.h"
#include "report/RunDigest.h"

namespace calyra {

// A second counts as under load when its package usage reaches this.
inline constexpr double kLoadedUsagePercent = 50.0;
// Rows further apart than this leave a gap in the run.
inline constexpr int64_t kGapSeconds = 2;

// Takes the rows of one log after another (CPU, then memory) and builds the run's digest in one
// pass. `powerLimits` (W per package) are known only for a live run; without one no second
// counts as above the limit.
class LogDigester {
 public:
  explicit LogDigester(std::map<uint32_t, double> powerLimits = {});

  // Reads one opened log to its end, the CPU log before the memory log; false, with one
  // sentence in `error`, when it could not be read to its end or holds no rows.
  bool Digest(const std::string& path, LogReader& reader, std::string& error);
  // Finishes the digest; the digester is spent.
  RunDigest Finish();

 private:
  std::map<uint32_t, double> powerLimits_;
  RunDigest digest_;
  bool anyStamp_ = false;
};

// "YYYYMMDD_HHMMSS" as seconds since 1970 on the stamp's own clock; false when it is not one.
bool ParseStamp(std::string_view text, int64_t& seconds);

// "YYYY-MM-DD HH:MM:SS" of seconds on the stamps' clock.
std::string WallClockText(int64_t seconds);

}  // namespace calyra
