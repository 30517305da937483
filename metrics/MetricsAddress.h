// Where the metrics endpoint listens, and the parser of its "[address:]port" text.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace calyra {

struct MetricsAddress {
  std::string host = "127.0.0.1";
  uint16_t port = 0;
  bool ipv6 = false;

  // "127.0.0.1:9464" or "[::1]:9464".
  std::string Text() const;
};

// "[address:]port": a numeric IPv4 address or a bracketed IPv6 literal, port 1..65535; without
// an address, loopback. Host names are refused, so the endpoint never listens anywhere the user
// did not write out. False with a one-phrase reason ("port 70000 is out of range 1-65535").
bool ParseMetricsAddress(std::string_view text, MetricsAddress& address, std::string& reason);

}  // namespace calyra
