// The stop flag's waits and the console's wakeable pause and steady tick clock.
#include "cli/StopFlag.h"

namespace calyra {

// The flag changes under the lock, so a waiter cannot check it and then miss the notify;
// notify_all wakes every wait at once.
void StopFlag::Raise() {
  {
    const std::lock_guard<std::mutex> lock(mutex_);
    isRaised_ = true;
  }
  raised_.notify_all();
}

bool StopFlag::Raised() const {
  const std::lock_guard<std::mutex> lock(mutex_);
  return isRaised_;
}

bool StopFlag::WaitFor(std::chrono::milliseconds timeout) {
  std::unique_lock<std::mutex> lock(mutex_);
  // The predicate form returns true when raised, false only on timeout, and ignores spurious
  // wake-ups.
  return raised_.wait_for(lock, timeout, [this] { return isRaised_; });
}

bool StopFlag::WaitUntil(std::chrono::steady_clock::time_point deadline) {
  std::unique_lock<std::mutex> lock(mutex_);
  return raised_.wait_until(lock, deadline, [this] { return isRaised_; });
}

void StopFlag::Wait() {
  std::unique_lock<std::mutex> lock(mutex_);
  raised_.wait(lock, [this] { return isRaised_; });
}

Pause WakeablePause() {
  // Sleeping is just waiting on the flag: true means raised.
  return [](StopFlag& stop, std::chrono::milliseconds duration) { return stop.WaitFor(duration); };
}

TickClock SteadyTickClock() {
  return TickClock{[] { return std::chrono::steady_clock::now(); },
                   [](StopFlag& stop, std::chrono::steady_clock::time_point deadline) {
                     return stop.WaitUntil(deadline);
                   }};
}

}  // namespace calyra
