#include "cli/CsvFile.h"

namespace calyra {

bool CsvFile::Open(const std::string& name) {
  file.open(name, std::ios::out | std::ios::binary | std::ios::trunc);
  return file.is_open();
}

void CsvFile::Write(std::string_view text) {
  std::string converted;
  converted.reserve(text.size() + text.size() / 16);
  for (const char c : text) {
    if (c == '\n') converted += '\r';
    converted += c;
  }
  file << converted << std::flush;
}

}  // namespace calyra
