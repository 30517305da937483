// Tests of reading hexadecimal and decimal option values strictly.
#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <optional>
#include <string_view>

#include "cli/OptionNumbers.h"

namespace calyra {
namespace {

// The largest 64-bit value, which sixteen hex Fs must give exactly.
constexpr uint64_t kAllOnes = std::numeric_limits<uint64_t>::max();
constexpr int32_t kLargest = std::numeric_limits<int32_t>::max();
constexpr int32_t kSmallest = std::numeric_limits<int32_t>::min();

// A value that is not wholly a number, or does not fit, is no value at all.
TEST(OptionNumbers, HexIsWholeAndFitsInSixtyFourBits) {
  // One input and its expected result; nullopt means the text must be refused.
  struct Case {
    std::string_view text;
    std::optional<uint64_t> value;
  };
  // Leading blanks and one "0x" or "0X" prefix are accepted, and any number of leading zeros is
  // allowed while the value fits. "10000000000000000" is 2^64, one past kAllOnes, so it is
  // refused. "123456789ABCDEF01" has seventeen significant digits.
  const Case cases[] = {
      {"ff", 0xFF},
      {"0x1F", 0x1F},
      {"0XaB", 0xAB},
      {"  \t0x10", 0x10},
      {"0", 0},
      {"00000000000000000000000000F", 0xF},
      {"8000000000000000", uint64_t{1} << 63},
      {"FFFFFFFFFFFFFFFF", kAllOnes},
      {"0x", std::nullopt},
      {"0xg", std::nullopt},
      {"1g2", std::nullopt},
      {"g", std::nullopt},
      {"", std::nullopt},
      {"+5", std::nullopt},  // no sign in a bitmask
      {"0x0x1", std::nullopt},
      {"10000000000000000", std::nullopt},
      {"123456789ABCDEF01", std::nullopt},
  };
  // The quoted text in the failure message names the case that failed.
  for (const Case& c : cases) EXPECT_EQ(ReadHexValue(c.text), c.value) << '"' << c.text << '"';
}

TEST(OptionNumbers, DecimalIsWholeAndFitsInThirtyTwoSignedBits) {
  struct Case {
    std::string_view text;
    std::optional<int32_t> value;
  };
  // One sign is allowed, as are leading blanks and zeros. "2147483648" is one past kLargest and
  // "-2147483649" is one below kSmallest. The 23-digit case goes past even 64 bits, so the check
  // must catch overflow at any width, not only past 32.
  const Case cases[] = {
      {"42", 42},
      {"+7", 7},
      {"-12", -12},
      {" \t9", 9},
      {"000000000000000000042", 42},
      {"2147483647", kLargest},
      {"-2147483648", kSmallest},
      {"12abc", std::nullopt},
      {"abc", std::nullopt},
      {"-", std::nullopt},
      {"+-5", std::nullopt},
      {"", std::nullopt},
      {"0x10", std::nullopt},
      {"1.5", std::nullopt},
      {"2147483648", std::nullopt},
      {"99999999999", std::nullopt},
      {"99999999999999999999999", std::nullopt},
      {"-2147483649", std::nullopt},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ReadDecimalValue(c.text), c.value) << '"' << c.text << '"';
  }
}

}  // namespace
}  // namespace calyra
