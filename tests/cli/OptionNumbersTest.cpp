#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <string_view>

#include "cli/OptionNumbers.h"

namespace calyra {
namespace {

constexpr uint64_t kAllOnes = std::numeric_limits<uint64_t>::max();
constexpr int32_t kLargest = std::numeric_limits<int32_t>::max();
constexpr int32_t kSmallest = std::numeric_limits<int32_t>::min();

TEST(OptionNumbers, HexReadsUpToTheFirstNonHexDigit) {
  struct Case {
    std::string_view text;
    uint64_t value;
  };
  const Case cases[] = {
      {"ff", 0xFF},
      {"0x1F", 0x1F},
      {"0XaB", 0xAB},
      {"  \t0x10", 0x10},
      {"1g2", 0x1},
      {"0x", 0},
      {"0xg", 0},
      {"g", 0},
      {"", 0},
      {"+5", 0},  // no sign in a bitmask
      {"00000000000000000000000000F", 0xF},
      {"8000000000000000", uint64_t{1} << 63},
      {"FFFFFFFFFFFFFFFF", kAllOnes},
      {"10000000000000000", kAllOnes},
      {"123456789ABCDEF01", kAllOnes},
  };
  for (const Case& c : cases) EXPECT_EQ(ReadHexValue(c.text), c.value) << '"' << c.text << '"';
}

TEST(OptionNumbers, DecimalReadsASignedNumberAndClampsOverflow) {
  struct Case {
    std::string_view text;
    int32_t value;
  };
  const Case cases[] = {
      {"42", 42},
      {"+7", 7},
      {"-12", -12},
      {" \t9", 9},
      {"12abc", 12},
      {"abc", 0},
      {"-", 0},
      {"+-5", 0},
      {"", 0},
      {"0x10", 0},
      {"000000000000000000042", 42},
      {"2147483647", kLargest},
      {"2147483648", kLargest},
      {"99999999999999999999999", kLargest},
      {"-2147483648", kSmallest},
      {"-2147483649", kSmallest},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ReadDecimalValue(c.text), c.value) << '"' << c.text << '"';
  }
}

}  // namespace
}  // namespace calyra
