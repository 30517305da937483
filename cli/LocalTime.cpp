/*
 * Reads the host clock as local calendar fields and turns them into a file stamp or a twelve-hour
 * line; reads share one mutex because std::localtime has one result buffer.
 */
#include "cli/LocalTime.h"

#include <ctime>
#include <mutex>

#include "orchestration/TextFormat.h"

namespace calyra {

namespace {

// std::tm counts years from 1900 and months from 0, hence the added origin and the + 1.
constexpr int kYearOrigin = 1900;
constexpr int kHalfDayHours = 12;

// std::localtime fills one buffer shared by the process; the run loop and the log thread both
// read the time.
std::mutex localTimeMutex;

}  // namespace

LocalTime CurrentLocalTime() {
  const std::time_t now = std::time(nullptr);
  const std::lock_guard<std::mutex> lock(localTimeMutex);
  const std::tm* parts = std::localtime(&now);
  if (parts == nullptr) return LocalTime{};
  return LocalTime{parts->tm_year + kYearOrigin,
                   parts->tm_mon + 1,
                   parts->tm_mday,
                   parts->tm_hour,
                   parts->tm_min,
                   parts->tm_sec};
}

// Fixed-width, zero-padded fields from year down to second, so stamps sort as text in time order.
std::string TimeStamp(const LocalTime& time) {
  return FormatText("%04d%02d%02d_%02d%02d%02d", time.year, time.month, time.day, time.hour,
                    time.minute, time.second);
}

std::string TwelveHourLine(const char* label, const LocalTime& time) {
  // Month/day/year order; 14:05:09 gives "2:05:09 PM".
  return FormatText("%s: %d/%02d/%d %d:%02d:%02d %s\n", label, time.month, time.day, time.year,
                    time.hour % kHalfDayHours, time.minute, time.second,
                    time.hour < kHalfDayHours ? "AM" : "PM");
}

}  // namespace calyra
