// A local calendar time: the clock, calendar arithmetic, file stamps and 12-hour lines.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

namespace calyra {

// A local calendar time, as the console prints and stamps it.
struct LocalTime {
  int year = 0;
  int month = 0;  // 1 to 12
  int day = 0;
  int hour = 0;  // 0 to 23
  int minute = 0;
  int second = 0;
};

// Where the console tool reads the local time; tests give their own.
using LocalClock = std::function<LocalTime()>;

LocalTime CurrentLocalTime();

// Seconds since the Unix epoch, as a metrics sample is stamped.
double UnixSeconds();

// The calendar time `seconds` later (or earlier), carried over minutes, hours, days, months and
// years; the local clock's own jumps (summer time, a set clock) play no part.
LocalTime AddSeconds(const LocalTime& time, int64_t seconds);

// Seconds from `from` to `to` on the calendar, as AddSeconds counts them.
int64_t SecondsBetween(const LocalTime& from, const LocalTime& to);

// "%04d%02d%02d_%02d%02d%02d": the stamp of log file names and rows.
std::string TimeStamp(const LocalTime& time);

// "<label>: %d/%02d/%d %d:%02d:%02d %s\n": month/day/year on the 12-hour clock, whose hour is
// the hour modulo 12 (0 at noon and at midnight) followed by AM or PM.
std::string TwelveHourLine(const char* label, const LocalTime& time);

}  // namespace calyra
