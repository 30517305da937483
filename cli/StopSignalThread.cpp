// The thread that waits for stop signals and runs the console's interrupt.
#include "cli/StopSignalThread.h"

#include "cli/CommandLineRun.h"
#include "platform/SignalWatch.h"

namespace calyra {

StopSignalThread::StopSignalThread(std::unique_ptr<SignalWatch> watch, CommandLineSession& session)
    : watch_(std::move(watch)) {
  if (!this->watch_) return;
  thread_ = std::thread([this, &session] {
    if (this->watch_->Wait() != 0) InterruptCommandLine(session);
  });
}

StopSignalThread::~StopSignalThread() {
  if (!thread_.joinable()) return;
  watch_->Cancel();
  thread_.join();
}

}  // namespace calyra
