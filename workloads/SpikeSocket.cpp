// Connecting to a maximum-power socket and waiting for its "GO".
#include "workloads/SpikeSocket.h"

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <thread>

#include "workloads/Output.h"

namespace calyra::workloads {
namespace {

// sizeof(kGo) counts the terminating zero, so both the length check and the compare cover 3 bytes.
constexpr char kGo[] = "GO";  // sent with its terminating zero: 3 bytes
// Larger than the 3 bytes of GO, so that a longer message, truncated by recv on a packet socket,
// still shows up as a wrong length instead of matching on its first bytes.
constexpr std::size_t kReceiveBytes = 16;
constexpr std::chrono::milliseconds kRetryDelay{10};

// The controller creates the sockets one after another, so ours may not exist or listen yet.
bool NotReadyYet(int error) { return error == ENOENT || error == ECONNREFUSED || error == EAGAIN; }

// Closes the socket on every return and on every retry, as `continue` leaves its scope. Copies are
// deleted so that one descriptor is never closed twice.
class Descriptor {
 public:
  explicit Descriptor(int fd) : fd_(fd) {}
  ~Descriptor() {
    if (fd_ >= 0) close(fd_);
  }
  Descriptor(const Descriptor&) = delete;
  Descriptor& operator=(const Descriptor&) = delete;
  int Get() const { return fd_; }

 private:
  int fd_;
};

}  // namespace

// For example, directory "/run/x", package 0, index 2 gives "/run/x/clypipe0_2".
std::string SpikeSocketPath(const std::string& directory, int package, int index) {
  return directory + FormatText("/clypipe%d_%d", package, index);
}

bool WaitForGo(const std::string& path, std::string& error) {
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  // sun_path must also hold the terminating zero that memcpy copies, so the path must be strictly
  // shorter than the field.
  if (path.size() >= sizeof(address.sun_path)) {
    error = FormatText("spike socket path '%s' is too long", path.c_str());
    return false;
  }
  std::memcpy(address.sun_path, path.c_str(), path.size() + 1);

  // Each attempt uses a fresh socket. There is no retry limit: the wait lasts as long as connect
  // keeps failing with EINTR, ENOENT, ECONNREFUSED or EAGAIN.
  for (;;) {
    Descriptor socketFd(socket(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0));
    if (socketFd.Get() < 0) {
      error = FormatText("cannot create a socket: %s", std::strerror(errno));
      return false;
    }
    if (connect(socketFd.Get(), reinterpret_cast<const sockaddr*>(&address), sizeof(address)) !=
        0) {
      const int connectError = errno;
      if (connectError == EINTR || NotReadyYet(connectError)) {
        std::this_thread::sleep_for(kRetryDelay);
        continue;
      }
      error = FormatText("cannot connect to spike socket '%s': %s", path.c_str(),
                         std::strerror(connectError));
      return false;
    }

    char message[kReceiveBytes];
    ssize_t received = 0;
    do {
      received = recv(socketFd.Get(), message, sizeof(message), 0);
    } while (received < 0 && errno == EINTR);
    if (received < 0) {
      error =
          FormatText("reading spike socket '%s' failed: %s", path.c_str(), std::strerror(errno));
      return false;
    }
    if (received == 0) {
      error = FormatText("the controller closed spike socket '%s' before GO", path.c_str());
      return false;
    }
    // SOCK_SEQPACKET keeps message boundaries, so this one recv holds exactly one message, and
    // anything but the 3 bytes of GO is refused.
    if (static_cast<std::size_t>(received) != sizeof(kGo) ||
        std::memcmp(message, kGo, sizeof(kGo)) != 0) {
      error =
          FormatText("unexpected %zd-byte message on spike socket '%s'", received, path.c_str());
      return false;
    }
    return true;
  }
}

}  // namespace calyra::workloads
