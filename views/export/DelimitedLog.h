// Saving a data log as delimited text.
#pragma once

#include <string>

#include "views/export/LogTable.h"

namespace calyra {

class Prompt;

// The CSV and text separators.
inline constexpr const char* kCsvSeparator = ",";
inline constexpr const char* kTextSeparator = " ";

// Writes `table` to `fileName` as delimited text: the header line, then the rows from the bottom
// up, every field followed by `separator`, every line ended by CR LF, nothing quoted. Shows
// "Log is empty!" (and creates no file) for a table without rows, the open-error message with the
// error number when the file cannot be created or written, otherwise the success message. True
// when the file was written completely.
bool SaveDelimited(const LogTable& table, const std::string& fileName, const std::string& separator,
                   Prompt& prompt);

}  // namespace calyra
