// Reading the local time and calendar arithmetic, stamps and 12-hour lines over it.
#include "orchestration/LocalTime.h"

#include <chrono>
#include <ctime>
#include <mutex>

#include "orchestration/TextFormat.h"

namespace calyra {

namespace {

// std::tm counts years from 1900 and months from 0, so the conversion below adds this origin to
// the year and 1 to the month.
constexpr int kYearOrigin = 1900;
constexpr int kHalfDayHours = 12;

// std::localtime fills one buffer shared by the process; the run loop and the log thread both
// read the time.
std::mutex localTimeMutex;

// A calendar time as a count of seconds, with no time zone.
std::chrono::sys_seconds CalendarSeconds(const LocalTime& time) {
  using namespace std::chrono;
  const sys_days date = year{time.year} / month{static_cast<unsigned>(time.month)} /
                        day{static_cast<unsigned>(time.day)};
  // The clock fields are added as durations rather than checked, so an hour of 24 or a second of
  // 60 carries into the next unit.
  return date + hours{time.hour} + minutes{time.minute} + seconds{time.second};
}

}  // namespace

LocalTime AddSeconds(const LocalTime& time, int64_t seconds) {
  using namespace std::chrono;
  const sys_seconds later = CalendarSeconds(time) + std::chrono::seconds{seconds};
  // Flooring rounds downward, so a time before 1970 still falls on the day that contains it and
  // the remainder passed to hh_mm_ss stays non-negative.
  const sys_days date = floor<days>(later);
  const year_month_day ymd{date};
  const hh_mm_ss timeOfDay{later - date};
  // For example, 31 Dec 2023 23:59:50 plus 15 seconds gives 1 Jan 2024 00:00:05.
  return LocalTime{static_cast<int>(ymd.year()),
                   static_cast<int>(static_cast<unsigned>(ymd.month())),
                   static_cast<int>(static_cast<unsigned>(ymd.day())),
                   static_cast<int>(timeOfDay.hours().count()),
                   static_cast<int>(timeOfDay.minutes().count()),
                   static_cast<int>(timeOfDay.seconds().count())};
}

int64_t SecondsBetween(const LocalTime& from, const LocalTime& to) {
  // Negative when `to` lies before `from`.
  return (CalendarSeconds(to) - CalendarSeconds(from)).count();
}

double UnixSeconds() {
  return std::chrono::duration<double>(std::chrono::system_clock::now().time_since_epoch()).count();
}

LocalTime CurrentLocalTime() {
  const std::time_t now = std::time(nullptr);
  // The lock is held until the fields are copied out, because another std::localtime call would
  // overwrite the shared buffer.
  const std::lock_guard<std::mutex> lock(localTimeMutex);
  const std::tm* parts = std::localtime(&now);
  // A failed conversion gives a LocalTime with every field zero.
  if (parts == nullptr) return LocalTime{};
  return LocalTime{parts->tm_year + kYearOrigin,
                   parts->tm_mon + 1,
                   parts->tm_mday,
                   parts->tm_hour,
                   parts->tm_min,
                   parts->tm_sec};
}

std::string TimeStamp(const LocalTime& time) {
  // For example, 5 Mar 2024 07:08:09 gives "20240305_070809".
  return FormatText("%04d%02d%02d_%02d%02d%02d", time.year, time.month, time.day, time.hour,
                    time.minute, time.second);
}

std::string TwelveHourLine(const char* label, const LocalTime& time) {
  // For example, 3 Mar 2024 15:04:09 gives "<label>: 3/03/2024 3:04:09 PM".
  return FormatText("%s: %d/%02d/%d %d:%02d:%02d %s\n", label, time.month, time.day, time.year,
                    time.hour % kHalfDayHours, time.minute, time.second,
                    time.hour < kHalfDayHours ? "AM" : "PM");
}

}  // namespace calyra
