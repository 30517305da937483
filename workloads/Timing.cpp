// Absolute sleeps, thread CPU time and seconds conversion for the workloads.
#include "workloads/Timing.h"

#include <time.h>

#include <cerrno>

namespace calyra::workloads {

// Splits the time point into whole seconds and nanoseconds, so 3.25 s becomes 3 s and 250000000
// ns.
void SleepUntil(Clock::time_point when) {
  const auto since = std::chrono::duration_cast<std::chrono::nanoseconds>(when.time_since_epoch());
  timespec at{};
  at.tv_sec = static_cast<time_t>(since.count() / std::nano::den);
  at.tv_nsec = static_cast<long>(since.count() % std::nano::den);
  // clock_nanosleep returns its error instead of setting errno. After EINTR it sleeps again to the
  // same absolute deadline, so an interruption never lengthens the wait.
  while (clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &at, nullptr) == EINTR) {
  }
}

Clock::duration ThreadCpuTime() {
  timespec now{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
  return std::chrono::duration_cast<Clock::duration>(std::chrono::seconds(now.tv_sec) +
                                                     std::chrono::nanoseconds(now.tv_nsec));
}

double ToSeconds(Clock::duration duration) {
  return std::chrono::duration<double>(duration).count();
}

}  // namespace calyra::workloads
