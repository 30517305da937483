// Reading an option's hexadecimal mask or decimal number, refusing anything else.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

namespace calyra {

// Reads an option's hexadecimal value: leading white space and one "0x" or "0X" may come first,
// then at least one hexadecimal digit and nothing else. Null for any other text and for a number
// beyond 64 bits, so that a mistyped mask is refused instead of read as something else.
std::optional<uint64_t> ReadHexValue(std::string_view text);

// Reads an option's decimal value: leading white space and one sign may come first, then at least
// one digit and nothing else. Null for any other text and for a number beyond the signed 32-bit
// range.
std::optional<int32_t> ReadDecimalValue(std::string_view text);

}  // namespace calyra
