// Pacing a workload thread to its busy share of every 10 ms period.
#include "workloads/DutyCycle.h"

#include <sys/prctl.h>

namespace calyra::workloads {
namespace {

// The default 50 us timer slack would stretch every sleep and lower the busy share by up to half
// a point; 1 ns asks for punctual wake-ups.
constexpr unsigned long kTimerSlackNs = 1;

}  // namespace

DutyCycle::DutyCycle(int levelPercent, Clock::time_point start)
    : busy_(kPeriod * levelPercent / kFullLevel),
      periodStart_(start),
      periodCpuStart_(ThreadCpuTime()),
      full_(levelPercent >= kFullLevel) {
  if (!full_) prctl(PR_SET_TIMERSLACK, kTimerSlackNs);
}

void DutyCycle::Pace(Clock::time_point now) {
  if (full_) return;
  const Clock::duration cpu = ThreadCpuTime();
  if (cpu - periodCpuStart_ < busy_) return;
  const Clock::time_point periodEnd = periodStart_ + kPeriod;
  if (now < periodEnd) {
    SleepUntil(periodEnd);
    periodStart_ = periodEnd;
  } else {
    periodStart_ = now;  // the busy share took longer than the period: no sleep this time
  }
  periodCpuStart_ = cpu;
}

}  // namespace calyra::workloads
