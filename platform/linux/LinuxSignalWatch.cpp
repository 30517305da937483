// Stop signals on Linux: a handler that writes one byte to a pipe the watcher reads.
#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>

#include "platform/SignalWatch.h"

namespace calyra {

namespace {

constexpr int kStopSignals[] = {SIGINT, SIGTERM, SIGABRT, SIGHUP};
constexpr int kSignalCount = sizeof kStopSignals / sizeof kStopSignals[0];
constexpr unsigned char kCancelled = 0;

// Write end of the running watch's pipe, for the handler; -1 when no watch exists.
std::atomic<int> watchPipe{-1};

// Only what is async-signal-safe: one byte naming the signal into the pipe. A full pipe already
// holds a signal the watcher has not read, so a lost byte loses nothing.
void OnStopSignal(int signal) {
  const int savedErrno = errno;
  const int fd = watchPipe.load();
  if (fd >= 0) {
    const auto byte = static_cast<unsigned char>(signal);
    [[maybe_unused]] const ssize_t written = write(fd, &byte, 1);
  }
  errno = savedErrno;
}

class LinuxSignalWatch final : public SignalWatch {
 public:
  LinuxSignalWatch(int readEnd, int writeEnd) : readEnd_(readEnd), writeEnd_(writeEnd) {}

  bool Install() {
    watchPipe.store(writeEnd_);
    struct sigaction action {};
    action.sa_handler = OnStopSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    for (int i = 0; i < kSignalCount; ++i) {
      if (sigaction(kStopSignals[i], &action, &previous_[i]) != 0) {
        Restore(i);
        return false;
      }
    }
    installed_ = kSignalCount;
    return true;
  }

  ~LinuxSignalWatch() override {
    Restore(installed_);
    close(readEnd_);
    close(writeEnd_);
  }

  int Wait() override {
    unsigned char byte = kCancelled;
    for (;;) {
      const ssize_t n = read(readEnd_, &byte, 1);
      if (n == 1) return byte;
      if (n < 0 && errno == EINTR) continue;
      return kCancelled;
    }
  }

  void Cancel() override {
    const unsigned char byte = kCancelled;
    [[maybe_unused]] const ssize_t written = write(writeEnd_, &byte, 1);
  }

 private:
  // Puts back the first `count` handlers and detaches the handler from the pipe.
  void Restore(int count) {
    for (int i = 0; i < count; ++i) sigaction(kStopSignals[i], &previous_[i], nullptr);
    watchPipe.store(-1);
  }

  int readEnd_;
  int writeEnd_;
  int installed_ = 0;
  struct sigaction previous_[kSignalCount] {};
};

}  // namespace

std::unique_ptr<SignalWatch> WatchStopSignals() {
  if (watchPipe.load() >= 0) return nullptr;
  int fds[2];
  if (pipe2(fds, O_CLOEXEC) != 0) return nullptr;
  // The handler must never block; the watcher's reads block as a wait should.
  if (fcntl(fds[1], F_SETFL, O_NONBLOCK) != 0) {
    close(fds[0]);
    close(fds[1]);
    return nullptr;
  }
  auto watch = std::make_unique<LinuxSignalWatch>(fds[0], fds[1]);
  if (!watch->Install()) return nullptr;
  return watch;
}

void IgnoreBrokenPipes() { signal(SIGPIPE, SIG_IGN); }

}  // namespace calyra
