// Tests of the metrics address parser: the texts it takes and those it refuses, with reasons.
#include <gtest/gtest.h>

#include "metrics/MetricsAddress.h"

namespace calyra {
namespace {

// One accepted text and the fields it must give; shown is what Text() prints, with the brackets
// put back around an IPv6 host.
struct Taken {
  const char* text;
  const char* host;
  uint16_t port;
  bool ipv6;
  const char* shown;
};

TEST(MetricsAddress, TakesNumericAddressesAndDefaultsToLoopback) {
  const Taken cases[] = {
      {"9464", "127.0.0.1", 9464, false, "127.0.0.1:9464"},
      {"1", "127.0.0.1", 1, false, "127.0.0.1:1"},
      {"65535", "127.0.0.1", 65535, false, "127.0.0.1:65535"},
      {"0.0.0.0:9464", "0.0.0.0", 9464, false, "0.0.0.0:9464"},
      {"192.168.10.255:80", "192.168.10.255", 80, false, "192.168.10.255:80"},
      {"[::1]:9464", "::1", 9464, true, "[::1]:9464"},
      {"[::]:9464", "::", 9464, true, "[::]:9464"},
      {"[fe80::1:2]:9464", "fe80::1:2", 9464, true, "[fe80::1:2]:9464"},
      {"[1:2:3:4:5:6:7:8]:9464", "1:2:3:4:5:6:7:8", 9464, true, "[1:2:3:4:5:6:7:8]:9464"},
      {"[::ffff:10.0.0.1]:9464", "::ffff:10.0.0.1", 9464, true, "[::ffff:10.0.0.1]:9464"},
  };
  for (const Taken& c : cases) {
    MetricsAddress address;
    std::string reason;
    ASSERT_TRUE(ParseMetricsAddress(c.text, address, reason)) << c.text << ": " << reason;
    EXPECT_EQ(address.host, c.host) << c.text;
    EXPECT_EQ(address.port, c.port) << c.text;
    EXPECT_EQ(address.ipv6, c.ipv6) << c.text;
    EXPECT_EQ(address.Text(), c.shown) << c.text;
  }
}

// One refused text and the exact reason it must report.
struct Refused {
  const char* text;
  const char* reason;
};

TEST(MetricsAddress, RefusesNamesBadAddressesAndPortsWithAReason) {
  // All-digit ports past 65535 are reported as out of range, even 20 digits, which exceed any
  // 64-bit integer. Signs, spaces and names are "not a number". Only numeric hosts pass, so names,
  // leading zeros, zone suffixes and wrong group counts are refused. An unbracketed IPv6 text gets
  // advice showing the bracket form.
  const Refused cases[] = {
      {"", "no port given"},
      {"127.0.0.1:", "no port given"},
      {"0", "port 0 is out of range 1-65535"},
      {"65536", "port 65536 is out of range 1-65535"},
      {"70000", "port 70000 is out of range 1-65535"},
      {"99999999999999999999", "port 99999999999999999999 is out of range 1-65535"},
      {"-1", "port \"-1\" is not a number"},
      {"+80", "port \"+80\" is not a number"},
      {"80 ", "port \"80 \" is not a number"},
      {"http", "port \"http\" is not a number"},
      {"localhost:9464", "address \"localhost\" is not a numeric IPv4 address"},
      {":9464", "address \"\" is not a numeric IPv4 address"},
      {"256.0.0.1:9464", "address \"256.0.0.1\" is not a numeric IPv4 address"},
      {"1.2.3:9464", "address \"1.2.3\" is not a numeric IPv4 address"},
      {"1.2.3.4.5:9464", "address \"1.2.3.4.5\" is not a numeric IPv4 address"},
      {"010.0.0.1:9464", "address \"010.0.0.1\" is not a numeric IPv4 address"},
      {"1..3.4:9464", "address \"1..3.4\" is not a numeric IPv4 address"},
      {"::1:9464", "an IPv6 address must be written in brackets, as [::1]:9464"},
      {"[::1", "address \"[::1\" has no closing bracket"},
      {"[::1]", "no port given after \"[::1]\""},
      {"[::1]9464", "no port given after \"[::1]\""},
      {"[::1]:", "no port given"},
      {"[]:9464", "address \"\" is not a numeric IPv6 address"},
      {"[localhost]:9464", "address \"localhost\" is not a numeric IPv6 address"},
      {"[1.2.3.4]:9464", "address \"1.2.3.4\" is not a numeric IPv6 address"},
      {"[1::2::3]:9464", "address \"1::2::3\" is not a numeric IPv6 address"},
      {"[:1]:9464", "address \":1\" is not a numeric IPv6 address"},
      {"[1:]:9464", "address \"1:\" is not a numeric IPv6 address"},
      {"[12345::1]:9464", "address \"12345::1\" is not a numeric IPv6 address"},
      {"[1:2:3:4:5:6:7]:9464", "address \"1:2:3:4:5:6:7\" is not a numeric IPv6 address"},
      {"[1:2:3:4:5:6:7:8:9]:9464", "address \"1:2:3:4:5:6:7:8:9\" is not a numeric IPv6 address"},
      {"[1::3:4:5:6:7:8:9]:9464", "address \"1::3:4:5:6:7:8:9\" is not a numeric IPv6 address"},
      {"[fe80::1%eth0]:9464", "address \"fe80::1%eth0\" is not a numeric IPv6 address"},
      {"[::ffff:1.2.3]:9464", "address \"::ffff:1.2.3\" is not a numeric IPv6 address"},
  };
  // Each case parses into a fresh address, so one case cannot leave state for the next.
  for (const Refused& c : cases) {
    MetricsAddress address;
    // Presetting the port to 1234 catches a refusal that still writes into the address.
    address.port = 1234;
    std::string reason;
    EXPECT_FALSE(ParseMetricsAddress(c.text, address, reason)) << c.text;
    EXPECT_EQ(reason, c.reason) << c.text;
    EXPECT_EQ(address.port, 1234) << c.text << ": a refused text leaves the address alone";
  }
}

}  // namespace
}  // namespace calyra
