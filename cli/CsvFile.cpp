#include "cli/CsvFile.h"

#include <cerrno>
#include <cstring>

namespace calyra {

CsvFile::~CsvFile() {
  if (file != nullptr) std::fclose(file);
}

bool CsvFile::Open(const std::string& name) {
  if (file != nullptr) std::fclose(file);
  file = std::fopen(name.c_str(), "wb");
  return file != nullptr;
}

bool CsvFile::Write(std::string_view text) {
  if (file == nullptr) return false;
  std::string converted;
  converted.reserve(text.size() + text.size() / 16);
  for (const char c : text) {
    if (c == '\n') converted += '\r';
    converted += c;
  }
  errno = 0;
  const bool written = std::fwrite(converted.data(), 1, converted.size(), file) ==
                           converted.size() &&
                       std::fflush(file) == 0;
  if (!written) failure = std::strerror(errno != 0 ? errno : EIO);
  return written;
}

}  // namespace calyra
