// A small HTTP client over POSIX sockets for the endpoint tests, bounded in time.
#include "HttpClient.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdlib>

namespace calyra::test {

namespace {

// Port and address go in network byte order; INADDR_LOOPBACK is 127.0.0.1.
sockaddr_in Loopback(uint16_t port) {
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(port);
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  return address;
}

// Returns -1 on any failure, closing the socket first; on success the caller owns the descriptor
// and must close it.
int Connect(uint16_t port) {
  const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return -1;
  const sockaddr_in address = Loopback(port);
  if (connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof(address)) != 0) {
    close(fd);
    return -1;
  }
  return fd;
}

// Without a blank line the whole reply counts as headers and the body stays empty. The status is
// the three characters after "HTTP/1.x ", so "HTTP/1.1 200 OK" gives 200; atoi gives 0 for
// non-digits, which means no status line.
HttpResponse Parse(const std::string& raw) {
  HttpResponse response;
  const size_t end = raw.find("\r\n\r\n");
  response.headers = raw.substr(0, end);
  if (end != std::string::npos) response.body = raw.substr(end + 4);
  if (raw.rfind("HTTP/1.", 0) == 0 && raw.size() > 12)
    response.status = std::atoi(raw.substr(9, 3).c_str());
  return response;
}

}  // namespace

HttpResponse SendRaw(uint16_t port, const std::string& request, std::chrono::milliseconds timeout) {
  // One deadline covers the whole read, and each poll waits only for the time left, so a server
  // that sends slowly cannot stretch the total past the timeout.
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  const int fd = Connect(port);
  if (fd < 0) return {};
  // A server that refuses early may close while the request is still being written.
  (void)send(fd, request.data(), request.size(), MSG_NOSIGNAL);
  std::string raw;
  char buffer[65536];
  while (true) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) break;
    pollfd waiting{fd, POLLIN, 0};
    if (poll(&waiting, 1, static_cast<int>(left.count())) <= 0) break;
    const ssize_t got = recv(fd, buffer, sizeof(buffer), 0);
    // recv returns 0 when the server closes; whatever arrived so far is still parsed.
    if (got <= 0) break;
    raw.append(buffer, static_cast<size_t>(got));
  }
  close(fd);
  return Parse(raw);
}

HttpResponse Request(uint16_t port, const std::string& method, const std::string& target) {
  return SendRaw(port, method + " " + target + " HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n");
}

// connected_ can read fd_ here because fd_ is declared, and so initialised, before it.
IdleConnection::IdleConnection(uint16_t port) : fd_(Connect(port)), connected_(fd_ >= 0) {}

IdleConnection::~IdleConnection() {
  if (fd_ >= 0) close(fd_);
}

PortHolder::PortHolder() {
  fd_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in address = Loopback(0);
  socklen_t size = sizeof(address);
  // Port 0 lets the kernel pick a free port, and getsockname reads it back. On any failure port_
  // stays 0, and a descriptor that was opened is still closed by the destructor.
  if (fd_ < 0 || bind(fd_, reinterpret_cast<sockaddr*>(&address), sizeof(address)) != 0 ||
      listen(fd_, 1) != 0 || getsockname(fd_, reinterpret_cast<sockaddr*>(&address), &size) != 0)
    return;
  port_ = ntohs(address.sin_port);
}

PortHolder::~PortHolder() {
  if (fd_ >= 0) close(fd_);
}

}  // namespace calyra::test
