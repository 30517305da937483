#include "cli/StopSignalThread.h"

#include "cli/CommandLineRun.h"
#include "platform/SignalWatch.h"

namespace calyra {

StopSignalThread::StopSignalThread(std::unique_ptr<SignalWatch> watch, CommandLineSession& session)
    : watch(std::move(watch)) {
  if (!this->watch) return;
  thread = std::thread([this, &session] {
    if (this->watch->Wait() != 0) InterruptCommandLine(session);
  });
}

StopSignalThread::~StopSignalThread() {
  if (!thread.joinable()) return;
  watch->Cancel();
  thread.join();
}

}  // namespace calyra
