// Strict reading of hexadecimal and decimal option values.
#include "cli/OptionNumbers.h"

#include <limits>

namespace calyra {

namespace {

constexpr uint64_t kHexBase = 16;
constexpr int64_t kDecimalBase = 10;
constexpr uint64_t kAllOnes = std::numeric_limits<uint64_t>::max();
// The magnitude one past the largest signed 32-bit value, the most a negative number may reach.
constexpr int64_t kNegativeLimit = -int64_t{std::numeric_limits<int32_t>::min()};
constexpr int64_t kPositiveLimit = std::numeric_limits<int32_t>::max();

// The C library's white space; the locale plays no part in option values.
bool IsWhiteSpace(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

size_t SkipWhiteSpace(std::string_view text) {
  size_t position = 0;
  while (position < text.size() && IsWhiteSpace(text[position])) ++position;
  return position;
}

int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

bool IsDecimalDigit(char c) { return c >= '0' && c <= '9'; }

}  // namespace

std::optional<uint64_t> ReadHexValue(std::string_view text) {
  size_t position = SkipWhiteSpace(text);
  // The prefix is taken only when two characters remain; "0x" with nothing after it then fails the
  // empty check below.
  if (text.size() - position >= 2 && text[position] == '0' &&
      (text[position + 1] == 'x' || text[position + 1] == 'X')) {
    position += 2;
  }
  // Empty text, white space alone or a bare prefix gives null.
  if (position == text.size()) return std::nullopt;
  uint64_t value = 0;
  for (; position < text.size(); ++position) {
    const int digit = HexDigit(text[position]);
    // Checked before multiplying: a value above all ones shifted right by four would lose bits on
    // the next digit, so 17 hexadecimal digits starting "1" fail at the last one. Trailing white
    // space also fails here as a non-digit.
    if (digit < 0 || value > (kAllOnes >> 4)) return std::nullopt;
    value = value * kHexBase + static_cast<uint64_t>(digit);
  }
  return value;
}

std::optional<int32_t> ReadDecimalValue(std::string_view text) {
  size_t position = SkipWhiteSpace(text);
  bool negative = false;
  if (position < text.size() && (text[position] == '+' || text[position] == '-')) {
    negative = text[position] == '-';
    ++position;
  }
  if (position == text.size()) return std::nullopt;
  // 2147483648 after a minus sign, 2147483647 otherwise, so "-2147483648" is accepted and
  // "2147483648" is not.
  const int64_t limit = negative ? kNegativeLimit : kPositiveLimit;
  int64_t magnitude = 0;
  for (; position < text.size(); ++position) {
    if (!IsDecimalDigit(text[position])) return std::nullopt;
    magnitude = magnitude * kDecimalBase + (text[position] - '0');
    // Checked after every digit; the 64-bit magnitude never exceeds the limit times ten plus nine,
    // so it cannot overflow before the check.
    if (magnitude > limit) return std::nullopt;
  }
  // Negated while still 64-bit, so the most negative value fits before the cast.
  return static_cast<int32_t>(negative ? -magnitude : magnitude);
}

}  // namespace calyra
