// Opening and writing one CSV log file with CR LF line ends.
#include "cli/CsvFile.h"

#include <cerrno>
#include <cstring>

#include "platform/NewFile.h"

namespace calyra {

CsvFile::~CsvFile() {
  if (file_ != nullptr) std::fclose(file_);
}

// Reopening closes any earlier file first; on failure file_ stays null, so IsOpen and Write report
// the failure too.
bool CsvFile::Open(const std::string& name) {
  if (file_ != nullptr) std::fclose(file_);
  int error = 0;
  file_ = CreateNewFile(name, error);
  if (file_ == nullptr) failure_ = std::strerror(error);
  return file_ != nullptr;
}

bool CsvFile::Write(std::string_view text) {
  if (file_ == nullptr) return false;
  std::string converted;
  converted.reserve(text.size() + text.size() / 16);
  for (const char c : text) {
    if (c == '\n') converted += '\r';
    converted += c;
  }
  // Cleared so that a failed write or flush that sets no errno is reported as EIO.
  errno = 0;
  const bool written =
      std::fwrite(converted.data(), 1, converted.size(), file_) == converted.size() &&
      std::fflush(file_) == 0;
  if (!written) failure_ = std::strerror(errno != 0 ? errno : EIO);
  return written;
}

}  // namespace calyra
