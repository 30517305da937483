// The maximum-power pipes on Linux: one SOCK_SEQPACKET socket per workload in a private folder.
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <limits>
#include <string>
#include <vector>

#include "platform/SpikePipes.h"

namespace calyra {

namespace {

constexpr const char* kDefaultTempRoot = "/tmp";
constexpr const char* kTempRootVariable = "TMPDIR";
constexpr const char* kDirectoryTemplate = "/calyra-XXXXXX";
// The longest name a pipe gets: 16 packages of 1024 workloads, with room to spare.
constexpr const char* kLongestPipeName = "/clypipe9999_99999";
// One workload connects to each pipe.
constexpr int kListenBacklog = 1;
constexpr uint64_t kWakeIncrement = 1;
// poll takes its time-out as an int.
constexpr int64_t kMaxPollMs = std::numeric_limits<int>::max();

// A socket path must fit sockaddr_un, terminator included.
bool FitsSocketAddress(const std::string& path) {
  return path.size() < sizeof(sockaddr_un{}.sun_path);
}

std::string TempRoot() {
  const char* configured = std::getenv(kTempRootVariable);
  if (configured != nullptr && configured[0] != '\0' &&
      FitsSocketAddress(std::string(configured) + kDirectoryTemplate + kLongestPipeName)) {
    return configured;
  }
  return kDefaultTempRoot;
}

void CloseDescriptor(int& fd) {
  if (fd >= 0) close(fd);
  fd = -1;
}

class LinuxSpikePipe final : public SpikePipe {
 public:
  LinuxSpikePipe(int listenFd, std::string path, int wakeFd)
      : listening_(listenFd), socketPath_(std::move(path)), wake_(wakeFd) {}

  ~LinuxSpikePipe() override {
    CloseDescriptor(connection_);
    CloseDescriptor(listening_);
    unlink(socketPath_.c_str());
  }

  ClientWait WaitForClient(std::chrono::steady_clock::time_point deadline) override {
    while (connection_ < 0) {
      const auto left =
          std::chrono::ceil<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
      // Past the deadline a workload that is already waiting is still taken.
      const auto timeout = static_cast<int>(std::clamp<int64_t>(left.count(), 0, kMaxPollMs));
      pollfd waits[] = {{listening_, POLLIN, 0}, {wake_, POLLIN, 0}};
      const int ready = poll(waits, std::size(waits), timeout);
      if (ready < 0) {
        if (errno == EINTR) continue;
        return ClientWait::kFailed;
      }
      if (ready == 0) {
        if (std::chrono::steady_clock::now() >= deadline) return ClientWait::kTimedOut;
        continue;
      }
      if (waits[1].revents != 0) return ClientWait::kFailed;
      if ((waits[0].revents & (POLLERR | POLLNVAL)) != 0) return ClientWait::kFailed;
      if ((waits[0].revents & POLLIN) == 0) continue;
      connection_ = accept4(listening_, nullptr, nullptr, SOCK_CLOEXEC);
      // A client that gave up between poll and accept leaves nothing to accept: keep waiting.
      if (connection_ < 0 && errno != EINTR && errno != ECONNABORTED && errno != EAGAIN)
        return ClientWait::kFailed;
    }
    return ClientWait::kConnected;
  }

  bool Send(const char* data, size_t size) override {
    if (connection_ < 0) return false;
    ssize_t sent = 0;
    do {
      // A workload that died must not take us down with SIGPIPE.
      sent = send(connection_, data, size, MSG_NOSIGNAL);
    } while (sent < 0 && errno == EINTR);
    return sent == static_cast<ssize_t>(size);
  }

 private:
  int listening_;
  int connection_ = -1;
  std::string socketPath_;
  int wake_;  // owned by the run
};

class LinuxSpikePipes final : public SpikePipes {
 public:
  LinuxSpikePipes(std::string directory, int wakeFd) : root_(std::move(directory)), wake_(wakeFd) {}

  ~LinuxSpikePipes() override {
    CloseDescriptor(wake_);
    std::error_code ignored;
    std::filesystem::remove_all(root_, ignored);
  }

  const std::string& Directory() const override { return root_; }

  std::unique_ptr<SpikePipe> Create(uint32_t package, uint32_t index,
                                    std::string& failure) override {
    if (Stopped()) return nullptr;
    const std::string path =
        root_ + "/clypipe" + std::to_string(package) + "_" + std::to_string(index);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    if (!FitsSocketAddress(path)) {
      failure = path + ": " + std::strerror(ENAMETOOLONG);
      return nullptr;
    }
    std::memcpy(address.sun_path, path.c_str(), path.size() + 1);

    // Non-blocking, so an accept whose client gave up after the poll returns instead of waiting
    // past the deadline and the stop.
    int fd = socket(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (fd < 0) {
      failure = path + ": " + std::strerror(errno);
      return nullptr;
    }
    if (bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
      failure = path + ": " + std::strerror(errno);
      CloseDescriptor(fd);
      return nullptr;
    }
    if (listen(fd, kListenBacklog) != 0) {
      failure = path + ": " + std::strerror(errno);
      CloseDescriptor(fd);
      unlink(path.c_str());
      return nullptr;
    }
    return std::make_unique<LinuxSpikePipe>(fd, path, wake_);
  }

  bool Sleep(std::chrono::milliseconds duration) override {
    const auto deadline = std::chrono::steady_clock::now() + duration;
    for (;;) {
      if (Stopped()) return false;
      const auto left =
          std::chrono::ceil<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
      if (left.count() <= 0) return true;
      pollfd waitForWake{wake_, POLLIN, 0};
      poll(&waitForWake, 1, static_cast<int>(left.count()));
    }
  }

  void Stop() override {
    stopped_.store(true);
    // The counter stays non-zero, so every later poll on it returns at once as well.
    const ssize_t written = write(wake_, &kWakeIncrement, sizeof kWakeIncrement);
    (void)written;  // a saturated counter is already readable
  }

  bool Stopped() const override { return stopped_.load(); }

 private:
  std::string root_;
  int wake_;
  std::atomic<bool> stopped_{false};
};

}  // namespace

std::unique_ptr<SpikePipes> OpenSpikePipes(std::string* failure) {
  const std::string pattern = TempRoot() + kDirectoryTemplate;
  std::vector<char> name(pattern.begin(), pattern.end());
  name.push_back('\0');
  // mkdtemp makes the directory with mode 0700.
  if (mkdtemp(name.data()) == nullptr) {
    if (failure != nullptr) *failure = pattern + ": " + std::strerror(errno);
    return nullptr;
  }
  const std::string directory(name.data());
  const int wake = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
  if (wake < 0) {
    if (failure != nullptr) *failure = std::string("eventfd: ") + std::strerror(errno);
    rmdir(directory.c_str());
    return nullptr;
  }
  return std::make_unique<LinuxSpikePipes>(directory, wake);
}

}  // namespace calyra
