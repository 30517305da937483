// A thread that waits for the stop signals and interrupts the console run outside a handler.
#pragma once

#include <memory>
#include <thread>

namespace calyra {

class CommandLineSession;
class SignalWatch;

// Waits for the stop signals on an ordinary thread and runs the interrupt there, never inside a
// signal handler. Ends with the object.
class StopSignalThread {
 public:
  // Without a watch (the handlers could not be installed) no thread runs.
  StopSignalThread(std::unique_ptr<SignalWatch> watch, CommandLineSession& session);
  ~StopSignalThread();
  StopSignalThread(const StopSignalThread&) = delete;
  StopSignalThread& operator=(const StopSignalThread&) = delete;

 private:
  std::unique_ptr<SignalWatch> watch_;
  std::thread thread_;
};

}  // namespace calyra
