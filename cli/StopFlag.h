// The flag that ends every console wait at once, and the pauses and tick clock that watch it.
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
  // Waits until `deadline` on the monotonic clock, an absolute time, so time spent before the
  // call does not push the wake-up later; true when the flag is raised.
  bool WaitUntil(std::chrono::steady_clock::time_point deadline);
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

// The log thread's beat: the monotonic time, and a wait until a moment of that clock that ends
// early when `stop` is raised (true when it was). Tests give their own to script late wake-ups.
struct TickClock {
  std::function<std::chrono::steady_clock::time_point()> now;
  std::function<bool(StopFlag& stop, std::chrono::steady_clock::time_point deadline)> waitUntil;
};

// The host's monotonic clock, waited on through the flag itself.
TickClock SteadyTickClock();

}  // namespace calyra
