// printf-style text of one Monitor grid cell.
#pragma once

#include <QString>
#include <algorithm>
#include <cstdio>

namespace calyra {

// printf-style text of one grid cell. Cell texts are short, so one pass into a small buffer
// serves; a grid refreshes thousands of them per tick.
template <typename... Args>
QString CellText(const char* format, Args... args) {
  char buffer[64];
  const int length = std::snprintf(buffer, sizeof buffer, format, args...);
  return QString::fromLatin1(buffer, std::clamp(length, 0, static_cast<int>(sizeof buffer) - 1));
}

}  // namespace calyra
