// What a run's CSV logs hold once read: the run's span, per-package and per-DIMM verdict
// figures, the reduced plot series, and what was unusual about the files.
#pragma once

#include <cstdint>
#include <limits>
#include <map>
#include <optional>
#include <string>
#include <tuple>
#include <vector>

#include "report/SeriesReducer.h"

namespace calyra {

// Columns per plot: about the plot's width in pixels.
inline constexpr size_t kPlotColumns = 800;

// A mean and extremes gathered one value at a time.
struct Tally {
  double sum = 0.0;
  double min = std::numeric_limits<double>::infinity();
  double max = -std::numeric_limits<double>::infinity();
  uint64_t count = 0;

  void Add(double value) {
    sum += value;
    min = value < min ? value : min;
    max = value > max ? value : max;
    ++count;
  }
  double Mean() const { return count == 0 ? 0.0 : sum / static_cast<double>(count); }
};

struct PackageDigest {
  explicit PackageDigest(size_t columns = kPlotColumns)
      : power(columns),
        temperature(columns),
        frequencyAverage(columns),
        frequencyMinimum(columns),
        usage(columns),
        dramPower(columns),
        dimmAverage(columns) {}

  Tally powerTally;
  Tally temperatureTally;  // package and core temperatures
  Tally marginTally;
  Tally usageTally;
  Tally loadedFrequency;         // per second under load: the mean thread frequency (MHz)
  Tally loadedFrequencyMinimum;  // per second under load: the lowest thread frequency (MHz)
  Tally dramPowerTally;
  uint64_t secondsAboveLimit = 0;
  uint64_t secondsThermalStatus = 0;
  // Temperature plus its distance to the limit, counted per value: the most common one is the
  // package's temperature limit.
  std::map<int, uint64_t> temperatureLimits;
  uint32_t threads = 0;  // logical processors seen in one second

  SeriesReducer power;
  SeriesReducer temperature;
  SeriesReducer frequencyAverage;
  SeriesReducer frequencyMinimum;  // level 2 only
  SeriesReducer usage;
  SeriesReducer dramPower;
  SeriesReducer dimmAverage;  // the memory log's per-package DIMM average

  std::optional<int> TemperatureLimit() const;
};

// A DIMM as the level-2 memory log names it. The log has no controller column and the channel
// numbers of two controllers overlap, but each controller's rows come in rising order after the
// other's: a row that does not rise begins the next controller.
struct DimmKey {
  uint32_t package = 0;
  uint32_t controller = 0;
  uint32_t channel = 0;
  uint32_t dimm = 0;
  bool operator<(const DimmKey& other) const {
    return std::tie(package, controller, channel, dimm) <
           std::tie(other.package, other.controller, other.channel, other.dimm);
  }
};

struct DimmDigest {
  DimmDigest() : temperature(kPlotColumns) {}
  Tally temperatureTally;
  SeriesReducer temperature;
};

// One log file as read.
struct LogFileDigest {
  std::string path;
  bool cpu = true;  // else the memory log
  uint32_t level = 1;
  uint64_t rows = 0;
  uint64_t seconds = 0;  // distinct stamps
};

struct RunDigest {
  std::vector<LogFileDigest> files;
  int64_t start = 0;  // seconds since 1970 of the stamps' own clock
  int64_t end = 0;
  uint64_t seconds = 0;  // seconds with rows in the CPU log (else the memory log)
  std::map<uint32_t, PackageDigest> packages;
  std::map<DimmKey, DimmDigest> dimms;
  // What was unusual about the files, one sentence each; nothing here is fatal.
  std::vector<std::string> notes;
  // Gaps in time, start and length in seconds.
  std::vector<std::pair<int64_t, int64_t>> gaps;
};

}  // namespace calyra
