// The tests' HTTP client: one blocking socket per request, bounded by a deadline.
#include "support/HttpRequest.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdlib>
#include <sstream>

namespace calyra::test {

namespace {

// Port and address are in network byte order; port 0 lets bind choose a free port, which
// FreeLoopbackPort relies on.
sockaddr_in LoopbackAddress(uint16_t port) {
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(port);
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  return address;
}

// Returns a connected blocking socket or -1, closing the socket when connect fails.
int ConnectLoopback(uint16_t port) {
  const int socketFd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (socketFd < 0) return -1;
  const sockaddr_in address = LoopbackAddress(port);
  if (::connect(socketFd, reinterpret_cast<const sockaddr*>(&address), sizeof(address)) != 0) {
    ::close(socketFd);
    return -1;
  }
  return socketFd;
}

HttpResponse ParseResponse(const std::string& raw) {
  HttpResponse response;
  // Headers end at the first blank line; without one the result keeps status 0 and empty headers
  // and body, which is how a silent or cut-off reply shows.
  const size_t headerEnd = raw.find("\r\n\r\n");
  if (headerEnd == std::string::npos) return response;
  response.headers = raw.substr(0, headerEnd);
  response.body = raw.substr(headerEnd + 4);
  // The status is the number after the first space of the status line, e.g. "HTTP/1.1 200 OK"
  // gives 200.
  const size_t space = raw.find(' ');
  if (space != std::string::npos) response.status = std::atoi(raw.c_str() + space + 1);
  return response;
}

}  // namespace

HttpResponse SendHttpRequest(uint16_t port, const std::string& request,
                             std::chrono::milliseconds timeout) {
  // The deadline is fixed before connecting, so it bounds the whole exchange rather than each
  // poll, and time spent connecting counts against it.
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  const int socketFd = ConnectLoopback(port);
  if (socketFd < 0) return {};
  std::string raw;
  // MSG_NOSIGNAL keeps a peer that has already closed from raising SIGPIPE; a failed or short send
  // skips reading and yields an empty response.
  if (::send(socketFd, request.data(), request.size(), MSG_NOSIGNAL) ==
      static_cast<ssize_t>(request.size())) {
    char buffer[16384];
    for (;;) {
      // The poll wait is recomputed each pass from what remains, e.g. 5000 ms in total with 1200
      // ms already spent leaves 3800 ms.
      const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
          deadline - std::chrono::steady_clock::now());
      pollfd ready{socketFd, POLLIN, 0};
      if (left.count() <= 0 || ::poll(&ready, 1, static_cast<int>(left.count())) <= 0) break;
      const ssize_t got = ::recv(socketFd, buffer, sizeof(buffer), 0);
      // A read of 0 means the server closed the connection, which ends the reply; an error ends it
      // the same way.
      if (got <= 0) break;
      raw.append(buffer, static_cast<size_t>(got));
    }
  }
  ::close(socketFd);
  return ParseResponse(raw);
}

HttpResponse HttpGet(uint16_t port, const std::string& path, std::chrono::milliseconds timeout) {
  // "Connection: close" makes the server end the reply by closing, which is what SendHttpRequest
  // reads until.
  return SendHttpRequest(
      port, "GET " + path + " HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\n\r\n", timeout);
}

// The kernel picks the port for a bind to port 0, and getsockname reads it back; the socket is
// closed before returning, so the port is free only as of that moment. Returns 0 when bind or
// getsockname fails.
uint16_t FreeLoopbackPort() {
  const int socketFd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in address = LoopbackAddress(0);
  socklen_t length = sizeof(address);
  uint16_t port = 0;
  if (::bind(socketFd, reinterpret_cast<sockaddr*>(&address), sizeof(address)) == 0 &&
      ::getsockname(socketFd, reinterpret_cast<sockaddr*>(&address), &length) == 0) {
    port = ntohs(address.sin_port);
  }
  ::close(socketFd);
  return port;
}

int ListenOnLoopback(uint16_t port) {
  const int socketFd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  const sockaddr_in address = LoopbackAddress(port);
  // A backlog of one is enough for a port that only has to look taken or to accept a single test
  // connection.
  if (::bind(socketFd, reinterpret_cast<const sockaddr*>(&address), sizeof(address)) != 0 ||
      ::listen(socketFd, 1) != 0) {
    ::close(socketFd);
    return -1;
  }
  return socketFd;
}

bool PortAccepts(uint16_t port) {
  const int socketFd = ConnectLoopback(port);
  if (socketFd < 0) return false;
  ::close(socketFd);
  return true;
}

std::optional<double> ScrapeValue(const std::string& scrape, const std::string& series) {
  std::istringstream lines(scrape);
  std::string line;
  while (std::getline(lines, line)) {
    // A line matches only when the whole series text is followed by a space, so `x` matches
    // neither `x_total 3` nor `x{a="1"} 3`; the first match wins, e.g. "calyra_x 2.5" gives 2.5.
    if (line.size() > series.size() && line.compare(0, series.size(), series) == 0 &&
        line[series.size()] == ' ') {
      return std::strtod(line.c_str() + series.size() + 1, nullptr);
    }
  }
  return std::nullopt;
}

}  // namespace calyra::test
