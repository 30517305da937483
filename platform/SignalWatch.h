// Watching the console tool's stop signals from an ordinary thread.
#pragma once

#include <memory>

namespace calyra {

// The console tool's stop signals (interrupt, termination, abort, and hang-up: a closed terminal
// ends the run as a termination does), handed to an ordinary thread: the handler only records the
// signal, and whoever waits here runs the shutdown.
class SignalWatch {
 public:
  virtual ~SignalWatch() = default;
  // Blocks until a stop signal arrives or Cancel() is called; the signal's number, or 0 after
  // Cancel().
  virtual int Wait() = 0;
  // Wakes Wait() on another thread; safe to call at any time.
  virtual void Cancel() = 0;
};

// Catches the stop signals until the watch is destroyed, which puts back the handlers it found.
// One watch at a time; null when the handlers cannot be installed.
std::unique_ptr<SignalWatch> WatchStopSignals();

// From here on a write to a pipe whose reader has gone fails instead of ending the process, so
// output piped to a program that ended cannot skip the shutdown. Started programs get the default
// back.
void IgnoreBrokenPipes();

}  // namespace calyra
