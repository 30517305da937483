#pragma once

#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>

namespace calyra {

// A flag the console tool's waits watch: raising it ends every wait at once, so the shutdown
// never sits out a sleep.
class StopFlag {
 public:
  void Raise();
  bool Raised() const;
  // Waits up to `timeout`; true when the flag is raised (at once if it already was).
  bool WaitFor(std::chrono::milliseconds timeout);
  // Waits until the flag is raised.
  void Wait();

 private:
  mutable std::mutex mutex_;
  std::condition_variable raised_;
  bool isRaised_ = false;
};

// How the console tool sleeps: up to `duration`, ending early when `stop` is raised; true when it
// was. Tests give their own to run the loop without real time passing.
using Pause = std::function<bool(StopFlag& stop, std::chrono::milliseconds duration)>;

// Waits on the flag itself.
Pause WakeablePause();

}  // namespace calyra
