#pragma once

#include <cstdint>
#include <string_view>

namespace calyra {

// Reads an option's hexadecimal value: leading white space and one "0x" or "0X" are skipped, and
// reading stops at the first character that is not a hexadecimal digit. No digits read as 0; a
// number beyond 64 bits reads as all ones, as the C library's reader does.
uint64_t ReadHexValue(std::string_view text);

// Reads an option's decimal value: leading white space and one sign are skipped, and reading stops
// at the first character that is not a digit. No digits read as 0; a number beyond the signed
// 32-bit range reads as the nearest end of that range, as the C library's reader does where long
// is 32 bits wide.
int32_t ReadDecimalValue(std::string_view text);

}  // namespace calyra
