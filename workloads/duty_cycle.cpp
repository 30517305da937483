#include "workloads/duty_cycle.hpp"

#include <sys/prctl.h>
#include <time.h>

namespace calyra::workloads {
namespace {

// The default 50 us timer slack would stretch every sleep and lower the busy share by up to half
// a point; 1 ns asks for punctual wake-ups.
constexpr unsigned long kTimerSlackNs = 1;

Clock::duration threadCpuTime() {
  timespec now{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
  return std::chrono::duration_cast<Clock::duration>(std::chrono::seconds(now.tv_sec) +
                                                     std::chrono::nanoseconds(now.tv_nsec));
}

}  // namespace

DutyCycle::DutyCycle(int levelPercent, Clock::time_point start)
    : busy_(kPeriod * levelPercent / kFullLevel),
      periodStart_(start),
      periodCpuStart_(threadCpuTime()),
      full_(levelPercent >= kFullLevel) {
  if (!full_) prctl(PR_SET_TIMERSLACK, kTimerSlackNs);
}

void DutyCycle::pace(Clock::time_point now) {
  if (full_) return;
  const Clock::duration cpu = threadCpuTime();
  if (cpu - periodCpuStart_ < busy_) return;
  const Clock::time_point periodEnd = periodStart_ + kPeriod;
  if (now < periodEnd) {
    sleepUntil(periodEnd);
    periodStart_ = periodEnd;
  } else {
    periodStart_ = now;  // the busy share took longer than the period: no sleep this time
  }
  periodCpuStart_ = cpu;
}

}  // namespace calyra::workloads
