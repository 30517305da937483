// One pass over the CPU and memory logs: verdict figures, min/max plot columns, and notes on
// cut rows, gaps in time, changes of shape and unknown columns.
#include "report/LogDigester.h"

#include <algorithm>
#include <charconv>
#include <chrono>
#include <cmath>
#include <optional>
#include <tuple>

#include "csvlog/CsvLayout.h"
#include "orchestration/TextFormat.h"

namespace calyra {

namespace {

// The logs' columns, by the numbers the console writes them in.
// At most this many gaps are listed one by one.
constexpr size_t kListedGaps = 10;
using csv::kChannel;
using csv::kCore;
using csv::kCpuColumnCount;
using csv::kDimm;
using csv::kDimmRowColumns;
using csv::kDramPower;
using csv::kFrequency;
using csv::kMemColumnCount;
using csv::kMemPackage;
using csv::kMemTemperature;
using csv::kMemTime;
using csv::kPackage;
using csv::kPower;
using csv::kReadout;
using csv::kTemperature;
using csv::kThermalMargin;
using csv::kThermalStatus;
using csv::kTime;
using csv::kUsage;

// A rate measured over no time is written as "nan" or "inf": no figure can use it.
bool Number(std::string_view text, double& value) {
  while (!text.empty() && text.front() == ' ') text.remove_prefix(1);
  // Leading spaces are skipped, but any trailing text, spaces included, fails the end check.
  // isfinite refuses the "nan" and "inf" that from_chars itself accepts.
  if (text.empty()) return false;
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  return ec == std::errc() && end == text.data() + text.size() && std::isfinite(value);
}

// Unlike Number, this skips no spaces and accepts no sign, so " 1" and "-1" are not read as
// package numbers.
bool Unsigned(std::string_view text, uint32_t& value) {
  if (text.empty()) return false;
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  return ec == std::errc() && end == text.data() + text.size();
}

}  // namespace

std::string WallClockText(int64_t seconds) {
  using namespace std::chrono;
  // The seconds are read as UTC since the epoch. Flooring to whole days keeps the time of day
  // non-negative even before the epoch; for example, 90061 is day 1 at 01:01:01.
  const sys_seconds time{std::chrono::seconds(seconds)};
  const sys_days day = floor<days>(time);
  const year_month_day date(day);
  const hh_mm_ss clock(time - day);
  return FormatText("%04d-%02u-%02u %02lld:%02lld:%02lld", static_cast<int>(date.year()),
                    static_cast<unsigned>(date.month()), static_cast<unsigned>(date.day()),
                    static_cast<long long>(clock.hours().count()),
                    static_cast<long long>(clock.minutes().count()),
                    static_cast<long long>(clock.seconds().count()));
}

namespace {

// The seconds of one log: gaps, time going back, and the rows each second holds.
class StampTrack {
 public:
  // Only the log that gives the run its span lists the run's gaps.
  StampTrack(std::string name, RunDigest& digest, bool spanOwner)
      : name_(std::move(name)), digest_(digest), spanOwner_(spanOwner) {}

  // A row of second `seconds`; `detail` says whether it is a per-thread or per-DIMM row.
  void Row(int64_t seconds, bool detail) {
    // A new second begins whenever the stamp differs from the one before, so a second's rows must
    // be adjacent. A second that shows up again later is counted again in Seconds.
    if (!any_ || seconds != current_) NewSecond(seconds);
    ++(detail ? detailRows_ : packageRows_);
  }

  void Finish() {
    if (!any_) return;
    // The last second is written package by package: fewer rows there means the log stopped
    // while it was written.
    if (lastShape_.first != 0 && Shape() != lastShape_ &&
        Shape().first + Shape().second < lastShape_.first + lastShape_.second) {
      digest_.notes.push_back(FormatText(
          "%s: its last second (%s) holds %llu of the %llu rows of the seconds before it: the "
          "log ended while that second was written.",
          name_.c_str(), WallClockText(current_).c_str(),
          static_cast<unsigned long long>(Shape().first + Shape().second),
          static_cast<unsigned long long>(lastShape_.first + lastShape_.second)));
    } else {
      ShapeChange();
    }
    // Gaps beyond the listed ones are only counted. The summary appears only for the span owner,
    // which is also the only log that records gaps.
    if (gaps_ > kListedGaps && spanOwner_) {
      digest_.notes.push_back(FormatText("%s: %llu gaps in time in all; the first %zu are listed.",
                                         name_.c_str(), static_cast<unsigned long long>(gaps_),
                                         kListedGaps));
    }
    if (backwards_ > 0) {
      digest_.notes.push_back(FormatText(
          "%s: time goes back %llu times (a clock set back, or logs appended out of order); "
          "rows earlier than the log's first are left out of the plots.",
          name_.c_str(), static_cast<unsigned long long>(backwards_)));
    }
  }

  uint64_t Seconds() const { return seconds_; }
  int64_t First() const { return first_; }
  int64_t Last() const { return last_; }

 private:
  using RowShape = std::pair<uint64_t, uint64_t>;
  RowShape Shape() const { return {packageRows_, detailRows_}; }

  void NewSecond(int64_t seconds) {
    if (any_) {
      ShapeChange();
      const int64_t step = seconds - current_;
      // For example, second 100 followed by 105 records a gap from 101 lasting 4 seconds, provided
      // kGapSeconds is below 5. The count goes on past kListedGaps so that Finish can report the
      // total.
      if (step > kGapSeconds) {
        if (++gaps_ <= kListedGaps && spanOwner_) digest_.gaps.emplace_back(current_ + 1, step - 1);
      } else if (step < 0) {
        ++backwards_;
      }
    } else {
      // first_ and last_ start from the first stamp; otherwise their zero defaults would win the
      // min and max below.
      first_ = seconds;
      last_ = seconds;
    }
    // Taking the min and max, rather than the first and last stamps, means a log whose time goes
    // back still reports its earliest and latest seconds.
    first_ = std::min(first_, seconds);
    last_ = std::max(last_, seconds);
    any_ = true;
    current_ = seconds;
    ++seconds_;
    packageRows_ = 0;
    detailRows_ = 0;
  }

  // Called when a second is complete: compares its rows with those of the second before.
  void ShapeChange() {
    const RowShape shape = Shape();
    // The first completed second only sets lastShape_. Later seconds are noted when they differ,
    // with at most kListedGaps notes. Because lastShape_ follows every second, a lasting change is
    // noted once, not for every second after it.
    if (lastShape_.first != 0 && shape != lastShape_ && changes_++ < kListedGaps) {
      digest_.notes.push_back(FormatText(
          "%s: from %s each second holds %llu package rows and %llu per-%s rows, where it held "
          "%llu and %llu: the machine or the log level changed (runs appended to one file).",
          name_.c_str(), WallClockText(current_).c_str(),
          static_cast<unsigned long long>(shape.first),
          static_cast<unsigned long long>(shape.second), DetailName(),
          static_cast<unsigned long long>(lastShape_.first),
          static_cast<unsigned long long>(lastShape_.second)));
    }
    lastShape_ = shape;
  }

  // The row kind in the note is chosen by the track's name text.
  const char* DetailName() const { return name_ == "CPU log" ? "thread" : "DIMM"; }

  std::string name_;
  RunDigest& digest_;
  bool spanOwner_;
  bool any_ = false;
  int64_t current_ = 0;
  int64_t first_ = 0;
  int64_t last_ = 0;
  uint64_t seconds_ = 0;
  uint64_t packageRows_ = 0;
  uint64_t detailRows_ = 0;
  RowShape lastShape_{0, 0};
  uint64_t gaps_ = 0;
  uint64_t backwards_ = 0;
  uint64_t changes_ = 0;
};

// Parses a row's stamp, remembering the last one: a second's rows share it.
class StampCache {
 public:
  bool Parse(std::string_view text, int64_t& seconds) {
    // A second's rows share one stamp text, so the parse runs once per second. An invalid stamp is
    // never cached as valid, so the next row parses again.
    if (text != text_ || !valid_) {
      text_.assign(text);
      valid_ = ParseStamp(text, seconds_);
    }
    seconds = seconds_;
    return valid_;
  }

 private:
  std::string text_;
  int64_t seconds_ = 0;
  bool valid_ = false;
};

class CpuSink final : public LogRowSink {
 public:
  CpuSink(RunDigest& digest, const std::map<uint32_t, double>& limits)
      : digest_(digest), limits_(limits), track_("CPU log", digest, true) {}

  bool Row(const LogRow& row) override {
    int64_t seconds = 0;
    uint32_t package = 0;
    // A row with too few columns, a bad stamp or a bad package number is refused before anything
    // is recorded.
    if (row.count < kCpuColumnCount || !stamps_.Parse(row.fields[kTime], seconds) ||
        !Unsigned(row.fields[kPackage], package)) {
      return false;
    }
    // An empty core field marks a package row; any other row is handled as a thread row.
    if (row.fields[kCore].empty()) return PackageRow(row, seconds, package);
    return ThreadRow(row, seconds, package);
  }

  void Finish() {
    Flush();
    track_.Finish();
  }
  const StampTrack& Track() const { return track_; }
  bool Detailed() const { return detailed_; }

 private:
  bool PackageRow(const LogRow& row, int64_t seconds, uint32_t package) {
    double frequency = 0;
    double usage = 0;
    double temperature = 0;
    double readout = 0;
    double power = 0;
    double status = 0;
    double margin = 0;
    // All seven fields are checked before any tally is touched, so a refused row leaves the digest
    // unchanged.
    if (!Number(row.fields[kFrequency], frequency) || !Number(row.fields[kUsage], usage) ||
        !Number(row.fields[kTemperature], temperature) || !Number(row.fields[kReadout], readout) ||
        !Number(row.fields[kPower], power) || !Number(row.fields[kThermalStatus], status) ||
        !Number(row.fields[kThermalMargin], margin)) {
      return false;
    }
    // Closes the previous package's second before this package row opens a new group.
    Flush();
    track_.Row(seconds, false);
    auto found = digest_.packages.find(package);
    if (found == digest_.packages.end()) found = digest_.packages.try_emplace(package).first;
    PackageDigest& digest = found->second;
    digest.powerTally.Add(power);
    digest.usageTally.Add(usage);
    digest.temperatureTally.Add(temperature);
    digest.marginTally.Add(margin);
    // Each row votes for the integer part of temperature + readout. For example, 61.5 and 38.9
    // vote for 100, and TemperatureLimit later picks the value with the most votes.
    ++digest.temperatureLimits[static_cast<int>(temperature + readout)];
    if (status != 0) ++digest.secondsThermalStatus;
    const auto limit = limits_.find(package);
    // Only power strictly above the limit counts, and a package absent from limits_ never counts.
    if (limit != limits_.end() && power > limit->second) ++digest.secondsAboveLimit;
    digest.power.Add(seconds, power);
    digest.temperature.Add(seconds, temperature);
    digest.usage.Add(seconds, usage);
    // The group holds this package row until its thread rows have arrived and the next package row
    // or Finish flushes it.
    group_ = Group{.digest = &digest,
                   .seconds = seconds,
                   .package = package,
                   .usage = usage,
                   .packageFrequency = frequency,
                   .threads = {}};
    return true;
  }

  bool ThreadRow(const LogRow& row, int64_t seconds, uint32_t package) {
    double frequency = 0;
    double temperature = 0;
    // A thread row is accepted only while an open group matches its second and package. A thread
    // row before any package row, such as at the top of the log, is refused.
    if (group_.digest == nullptr || group_.seconds != seconds || group_.package != package ||
        !Number(row.fields[kFrequency], frequency) ||
        !Number(row.fields[kTemperature], temperature)) {
      return false;
    }
    track_.Row(seconds, true);
    detailed_ = true;
    group_.threads.Add(frequency);
    // Thread temperatures join the package's temperature tally alongside the package rows' own
    // temperatures.
    group_.digest->temperatureTally.Add(temperature);
    return true;
  }

  // The second of one package is complete: its frequency figures come from its threads when the
  // log has them, else from the package row's highest thread frequency.
  void Flush() {
    if (group_.digest == nullptr) return;
    PackageDigest& digest = *group_.digest;
    const bool threads = group_.threads.count > 0;
    // For example, threads at 2.0, 2.4 and 2.6 give an average of 2.333 and a minimum of 2.0. With
    // no thread rows, both take the package row's frequency, and no point is added to the minimum
    // plot.
    const double average = threads ? group_.threads.Mean() : group_.packageFrequency;
    const double minimum = threads ? group_.threads.min : group_.packageFrequency;
    digest.frequencyAverage.Add(group_.seconds, average);
    if (threads) digest.frequencyMinimum.Add(group_.seconds, minimum);
    // The loaded-frequency figures take only seconds whose package usage reaches
    // kLoadedUsagePercent.
    if (group_.usage >= kLoadedUsagePercent) {
      digest.loadedFrequency.Add(average);
      digest.loadedFrequencyMinimum.Add(minimum);
    }
    // Keeps the largest number of thread rows seen under any single package row.
    digest.threads = std::max(digest.threads, static_cast<uint32_t>(group_.threads.count));
    // Clearing the group makes a second Flush, such as the one in Finish after the last row, add
    // nothing.
    group_ = Group{};
  }

  struct Group {
    PackageDigest* digest = nullptr;
    int64_t seconds = 0;
    uint32_t package = 0;
    double usage = 0;
    double packageFrequency = 0;
    Tally threads;
  };

  RunDigest& digest_;
  const std::map<uint32_t, double>& limits_;
  StampTrack track_;
  StampCache stamps_;
  Group group_;
  bool detailed_ = false;
};

class MemSink final : public LogRowSink {
 public:
  MemSink(RunDigest& digest, bool spanOwner)
      : digest_(digest), track_("Memory log", digest, spanOwner) {}

  bool Row(const LogRow& row) override {
    int64_t seconds = 0;
    uint32_t package = 0;
    // kDimmRowColumns is enough for a DIMM row; a package row must also reach kMemColumnCount for
    // its DRAM power.
    if (row.count < kDimmRowColumns || !stamps_.Parse(row.fields[kMemTime], seconds) ||
        !Unsigned(row.fields[kMemPackage], package)) {
      return false;
    }
    double temperature = 0;
    if (!Number(row.fields[kMemTemperature], temperature)) return false;
    if (row.fields[kChannel].empty()) {
      double power = 0;
      if (row.count < kMemColumnCount || !Number(row.fields[kDramPower], power)) return false;
      track_.Row(seconds, false);
      // Clearing previous_ makes the first DIMM row after each package row take DimmKey's default
      // controller.
      previous_.reset();
      PackageDigest& digest = digest_.packages[package];
      digest.dramPowerTally.Add(power);
      digest.dramPower.Add(seconds, power);
      digest.dimmAverage.Add(seconds, temperature);
      return true;
    }
    DimmKey key{.package = package};
    if (!Unsigned(row.fields[kChannel], key.channel) || !Unsigned(row.fields[kDimm], key.dimm)) {
      return false;
    }
    // DIMM rows carry no controller number. Within a package, when the channel and DIMM pair does
    // not rise over the row before, the numbering has restarted on the next controller. For
    // example, rows 0.0, 1.0, 2.0, 3.0, 0.0 put the last row on the previous controller plus 1.
    if (previous_ && previous_->package == package) {
      const bool rises =
          std::tie(key.channel, key.dimm) > std::tie(previous_->channel, previous_->dimm);
      key.controller = previous_->controller + (rises ? 0 : 1);
    }
    previous_ = key;
    track_.Row(seconds, true);
    detailed_ = true;
    // operator[] creates a DIMM's digest the first time that DIMM is seen.
    DimmDigest& dimm = digest_.dimms[key];
    dimm.temperatureTally.Add(temperature);
    dimm.temperature.Add(seconds, temperature);
    return true;
  }

  void Finish() { track_.Finish(); }
  const StampTrack& Track() const { return track_; }
  bool Detailed() const { return detailed_; }

 private:
  RunDigest& digest_;
  StampTrack track_;
  StampCache stamps_;
  bool detailed_ = false;
  // The DIMM row before, within the package's second.
  std::optional<DimmKey> previous_;
};

void NoteOutcome(const std::string& name, const LogReadOutcome& outcome,
                 const std::vector<std::string>& extraColumns, RunDigest& digest) {
  if (outcome.lastRowCut) {
    digest.notes.push_back(name +
                           ": its last row was cut short (a full disk, or the run killed while "
                           "it was written) and is left out.");
  }
  if (outcome.badRows > 0) {
    // Picks singular or plural wording, as in "1 row could not be read and is left out" against "3
    // rows ... are left out".
    const bool one = outcome.badRows == 1;
    digest.notes.push_back(FormatText(
        "%s: %llu %s could not be read and %s left out (the first on line %llu).", name.c_str(),
        static_cast<unsigned long long>(outcome.badRows), one ? "row" : "rows", one ? "is" : "are",
        static_cast<unsigned long long>(outcome.firstBadLine)));
  }
  for (uint64_t line : outcome.repeatedHeaders) {
    digest.notes.push_back(FormatText(
        "%s: the header appears again on line %llu: another run's rows follow from there.",
        name.c_str(), static_cast<unsigned long long>(line)));
  }
  if (!extraColumns.empty()) {
    std::string names;
    // Joins the unknown column names with ", ".
    for (const std::string& column : extraColumns) names += (names.empty() ? "" : ", ") + column;
    digest.notes.push_back(name + ": columns not known to this version are left out: " + names +
                           ".");
  }
}

}  // namespace

bool ParseStamp(std::string_view text, int64_t& seconds) {
  constexpr size_t kStampLength = 15;
  constexpr size_t kSeparator = 8;
  // The stamp is eight digits of year, month and day, an underscore, then six digits of hour,
  // minute and second: 15 characters, with the underscore at index 8.
  if (text.size() != kStampLength || text[kSeparator] != '_') return false;
  int digits[14];
  size_t n = 0;
  for (size_t i = 0; i < kStampLength; ++i) {
    if (i == kSeparator) continue;
    if (text[i] < '0' || text[i] > '9') return false;
    // digits holds the 14 digits in order without the underscore, so two(0) to two(12) read
    // consecutive pairs.
    digits[n++] = text[i] - '0';
  }
  const auto two = [&digits](size_t at) { return digits[at] * 10 + digits[at + 1]; };
  using namespace std::chrono;
  const year_month_day date{year{two(0) * 100 + two(2)}, month{static_cast<unsigned>(two(4))},
                            day{static_cast<unsigned>(two(6))}};
  // date.ok refuses month 0 or 13 and days past the month's end, including 29 February outside
  // leap years; a seconds value of 60 is refused too.
  if (!date.ok() || two(8) > 23 || two(10) > 59 || two(12) > 59) return false;
  // Days since the epoch times 86400, plus the time of day; the stamp is taken as UTC, with no
  // time zone applied.
  seconds = sys_days(date).time_since_epoch().count() * 86400LL + two(8) * 3600LL + two(10) * 60LL +
            two(12);
  return true;
}

std::optional<int> PackageDigest::TemperatureLimit() const {
  if (temperatureLimits.empty()) return std::nullopt;
  // On a tie, max_element keeps the first maximum, which in the ordered map is the lowest
  // temperature.
  const auto most =
      std::max_element(temperatureLimits.begin(), temperatureLimits.end(),
                       [](const auto& a, const auto& b) { return a.second < b.second; });
  return most->first;
}

LogDigester::LogDigester(std::map<uint32_t, double> powerLimits)
    : powerLimits_(std::move(powerLimits)) {}

bool LogDigester::Digest(const std::string& path, LogReader& reader, std::string& error) {
  const bool cpu = reader.IsCpuLog();
  LogFileDigest file{.path = path, .cpu = cpu};
  LogReadOutcome outcome;
  const StampTrack* track = nullptr;
  bool detailed = false;
  CpuSink cpuSink(digest_, powerLimits_);
  // The memory sink owns the span only while no earlier log has set one, whereas the CPU sink
  // always claims it. Both sinks are built, but only the one that matches the reader's kind is
  // fed.
  MemSink memSink(digest_, !anyStamp_);
  if (cpu) {
    outcome = reader.Read(cpuSink);
    // Finish flushes the last package second and writes the track's notes before the outcome is
    // checked.
    cpuSink.Finish();
    track = &cpuSink.Track();
    detailed = cpuSink.Detailed();
  } else {
    outcome = reader.Read(memSink);
    memSink.Finish();
    track = &memSink.Track();
    detailed = memSink.Detailed();
  }
  // A failed read or an empty log returns before the outcome notes and the file entry are added.
  if (outcome.readFailed) {
    error = path + ": the file could not be read to its end";
    return false;
  }
  if (outcome.rows == 0) {
    error = path + ": the log holds no rows";
    return false;
  }
  file.rows = outcome.rows;
  file.seconds = track->Seconds();
  // Level 2 means at least one per-thread or per-DIMM row was seen; otherwise the level is 1.
  file.level = detailed ? 2 : 1;
  NoteOutcome(cpu ? "CPU log" : "Memory log", outcome, reader.ExtraColumns(), digest_);
  // The CPU log, read first, gives the run its span; a memory log alone gives its own.
  if (!anyStamp_) {
    digest_.start = track->First();
    digest_.end = track->Last();
    digest_.seconds = track->Seconds();
    anyStamp_ = true;
  }
  digest_.files.push_back(std::move(file));
  return true;
}

// Moves the digest out, so any later call on this digester sees a moved-from digest.
RunDigest LogDigester::Finish() { return std::move(digest_); }

}  // namespace calyra
