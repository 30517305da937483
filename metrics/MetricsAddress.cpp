// Parsing and printing the metrics endpoint's listening address.
#include "metrics/MetricsAddress.h"

#include <cstddef>

namespace calyra {

namespace {

constexpr uint32_t kHighestPort = 65535;
constexpr uint32_t kHighestOctet = 255;
constexpr size_t kIpv4Octets = 4;
constexpr size_t kIpv6Groups = 8;
constexpr size_t kGroupsInIpv4Tail = 2;
constexpr size_t kMaxHexDigits = 4;
constexpr size_t kMaxOctetDigits = 3;
constexpr size_t kMaxPortDigits = 5;

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

bool IsHexDigit(char c) {
  return IsDigit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

std::string Quoted(std::string_view text) { return "\"" + std::string(text) + "\""; }

// Dotted decimal, four octets 0..255, no leading zeros (which some readers take as octal).
bool IsIpv4(std::string_view text) {
  // Each pass takes the piece up to the next dot; a trailing or doubled dot gives an empty piece
  // and fails, and "1.2.3.4.5" passes every octet but counts five.
  size_t octets = 0;
  size_t start = 0;
  while (true) {
    const size_t dot = text.find('.', start);
    const std::string_view octet =
        text.substr(start, dot == std::string_view::npos ? std::string_view::npos : dot - start);
    // Capping the length at three digits before summing keeps value at most 999, so the 255 check
    // cannot be fooled by overflow.
    if (octet.empty() || octet.size() > kMaxOctetDigits) return false;
    if (octet.size() > 1 && octet[0] == '0') return false;
    uint32_t value = 0;
    for (const char c : octet) {
      if (!IsDigit(c)) return false;
      value = value * 10 + static_cast<uint32_t>(c - '0');
    }
    if (value > kHighestOctet) return false;
    ++octets;
    if (dot == std::string_view::npos) break;
    start = dot + 1;
  }
  return octets == kIpv4Octets;
}

// Colon-separated groups of one to four hex digits, at most one "::", optionally ending in a
// dotted IPv4 address that stands for the last two groups.
bool IsIpv6(std::string_view text) {
  // Searching again from one past the first "::" also catches ":::", where the second search finds
  // "::" at index 1.
  const size_t compressed = text.find("::");
  if (compressed != std::string_view::npos && text.find("::", compressed + 1) != std::string_view::npos)
    return false;
  size_t groups = 0;
  size_t start = 0;
  // Using <= lets a trailing colon yield one final empty group, which only the compression may
  // explain.
  while (start <= text.size()) {
    const size_t colon = text.find(':', start);
    const size_t end = colon == std::string_view::npos ? text.size() : colon;
    const std::string_view group = text.substr(start, end - start);
    // Empty groups are allowed only next to the "::": in "::1" at indexes 0 and 1, in "1::" at 2
    // and 3.
    const bool atCompression = compressed != std::string_view::npos &&
                               (start == compressed || start == compressed + 1 ||
                                start == compressed + 2);
    if (group.empty()) {
      if (!atCompression) return false;
    } else if (colon == std::string_view::npos && group.find('.') != std::string_view::npos) {
      if (!IsIpv4(group)) return false;
      groups += kGroupsInIpv4Tail;
    } else {
      if (group.size() > kMaxHexDigits) return false;
      for (const char c : group) {
        if (!IsHexDigit(c)) return false;
      }
      ++groups;
    }
    if (colon == std::string_view::npos) break;
    start = colon + 1;
  }
  return compressed == std::string_view::npos ? groups == kIpv6Groups : groups < kIpv6Groups;
}

bool ParsePort(std::string_view text, uint16_t& port, std::string& reason) {
  if (text.empty()) {
    reason = "no port given";
    return false;
  }
  for (const char c : text) {
    if (!IsDigit(c)) {
      reason = "port " + Quoted(text) + " is not a number";
      return false;
    }
  }
  // Leading zeros are dropped, so "09464" is 9464 and "000" becomes "0", which the range check
  // then refuses.
  const size_t first = text.find_first_not_of('0');
  const std::string_view digits = first == std::string_view::npos ? "0" : text.substr(first);
  uint32_t value = 0;
  // Over five digits nothing is summed, so "99999999999" cannot overflow the 32-bit value and is
  // refused by its length alone.
  if (digits.size() <= kMaxPortDigits) {
    for (const char c : digits) value = value * 10 + static_cast<uint32_t>(c - '0');
  }
  if (digits.size() > kMaxPortDigits || value < 1 || value > kHighestPort) {
    reason = "port " + std::string(digits) + " is out of range 1-65535";
    return false;
  }
  port = static_cast<uint16_t>(value);
  return true;
}

}  // namespace

std::string MetricsAddress::Text() const {
  // Brackets keep an IPv6 address's colons apart from the port's.
  const std::string shown = ipv6 ? "[" + host + "]" : host;
  return shown + ":" + std::to_string(port);
}

bool ParseMetricsAddress(std::string_view text, MetricsAddress& address, std::string& reason) {
  // Starting from a default-initialised address keeps loopback as the host when only a port is
  // given, and the caller's address is written only on success.
  MetricsAddress parsed;
  std::string_view portText = text;
  if (!text.empty() && text.front() == '[') {
    const size_t close = text.find(']');
    if (close == std::string_view::npos) {
      reason = "address " + Quoted(text) + " has no closing bracket";
      return false;
    }
    const std::string_view host = text.substr(1, close - 1);
    if (!IsIpv6(host)) {
      reason = "address " + Quoted(host) + " is not a numeric IPv6 address";
      return false;
    }
    // The bracket must be followed directly by a colon; "[::1]" alone or "[::1]9464" has no port.
    if (close + 1 >= text.size() || text[close + 1] != ':') {
      reason = "no port given after " + Quoted(text.substr(0, close + 1));
      return false;
    }
    parsed.host = std::string(host);
    parsed.ipv6 = true;
    portText = text.substr(close + 2);
  } else if (const size_t colon = text.rfind(':'); colon != std::string_view::npos) {
    const std::string_view host = text.substr(0, colon);
    if (host.find(':') != std::string_view::npos) {
      reason = "an IPv6 address must be written in brackets, as [::1]:9464";
      return false;
    }
    if (!IsIpv4(host)) {
      reason = "address " + Quoted(host) + " is not a numeric IPv4 address";
      return false;
    }
    parsed.host = std::string(host);
    portText = text.substr(colon + 1);
  }
  if (!ParsePort(portText, parsed.port, reason)) return false;
  address = parsed;
  return true;
}

}  // namespace calyra
