// A data log as the writers take it: column texts and rows in display order.
#pragma once

#include <string>
#include <vector>

namespace calyra {

// One row of a data log: its cell texts, left to right; a cell the row does not write is empty.
using LogRow = std::vector<std::string>;

// The two data logs, numbered as the writers take them.
inline constexpr int kCpuLogKind = 0;
inline constexpr int kMemLogKind = 1;

// What a log writer saves: the column texts and the rows in display order, row 0 at the top.
struct LogTable {
  std::vector<std::string> columns;
  std::vector<LogRow> rows;
};

}  // namespace calyra
