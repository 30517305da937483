// A small HTTP client over POSIX sockets for the endpoint tests, bounded in time.
#pragma once

#include <chrono>
#include <cstdint>
#include <string>

namespace calyra::test {

struct HttpResponse {
  int status = 0;  // 0 when no status line arrived
  std::string headers;
  std::string body;
};

// Sends `request` as written to 127.0.0.1:port and reads until the server closes or `timeout`
// passes.
HttpResponse SendRaw(uint16_t port, const std::string& request,
                     std::chrono::milliseconds timeout = std::chrono::seconds(10));

// A request line, a Host header and a blank line.
HttpResponse Request(uint16_t port, const std::string& method, const std::string& target);

// A connection that sends nothing until it is destroyed; false from Connected() when refused.
class IdleConnection {
 public:
  explicit IdleConnection(uint16_t port);
  ~IdleConnection();
  IdleConnection(const IdleConnection&) = delete;
  IdleConnection& operator=(const IdleConnection&) = delete;
  bool Connected() const { return connected_; }

 private:
  int fd_ = -1;
  bool connected_ = false;
};

// A listening socket on 127.0.0.1, holding a port so that nothing else can take it.
class PortHolder {
 public:
  PortHolder();  // any free port
  ~PortHolder();
  PortHolder(const PortHolder&) = delete;
  PortHolder& operator=(const PortHolder&) = delete;
  uint16_t Port() const { return port_; }

 private:
  int fd_ = -1;
  uint16_t port_ = 0;
};

}  // namespace calyra::test
