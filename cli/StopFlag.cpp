#include "cli/StopFlag.h"

namespace calyra {

void StopFlag::Raise() {
  {
    const std::lock_guard<std::mutex> lock(mutex);
    isRaised = true;
  }
  raised.notify_all();
}

bool StopFlag::Raised() const {
  const std::lock_guard<std::mutex> lock(mutex);
  return isRaised;
}

bool StopFlag::WaitFor(std::chrono::milliseconds timeout) {
  std::unique_lock<std::mutex> lock(mutex);
  return raised.wait_for(lock, timeout, [this] { return isRaised; });
}

void StopFlag::Wait() {
  std::unique_lock<std::mutex> lock(mutex);
  raised.wait(lock, [this] { return isRaised; });
}

Pause WakeablePause() {
  return [](StopFlag& stop, std::chrono::milliseconds duration) { return stop.WaitFor(duration); };
}

}  // namespace calyra
