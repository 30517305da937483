// A plain HTTP client on 127.0.0.1 for the tests of the metrics endpoint, and reading a scrape.
#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>

namespace calyra::test {

struct HttpResponse {
  int status = 0;  // 0 when nothing answered in time
  std::string headers;
  std::string body;
};

// Sends `request`, a whole HTTP request, to 127.0.0.1:port and reads until the server closes or
// `timeout` has passed.
HttpResponse SendHttpRequest(uint16_t port, const std::string& request,
                             std::chrono::milliseconds timeout = std::chrono::seconds(5));

// GET `path` with HTTP/1.1 and "Connection: close".
HttpResponse HttpGet(uint16_t port, const std::string& path,
                     std::chrono::milliseconds timeout = std::chrono::seconds(5));

// A port on 127.0.0.1 that nothing listened on a moment ago.
uint16_t FreeLoopbackPort();

// Takes 127.0.0.1:port as a server would; the listening descriptor, or -1.
int ListenOnLoopback(uint16_t port);

// True while something accepts connections on 127.0.0.1:port.
bool PortAccepts(uint16_t port);

// The value of one series in a text-format scrape, written as it appears there:
// `calyra_package_power_watts{package="0"}`.
std::optional<double> ScrapeValue(const std::string& scrape, const std::string& series);

}  // namespace calyra::test
