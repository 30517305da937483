// One CSV log file, created new, whose every "\n" is written as CR LF.
#pragma once

#include <cstdio>
#include <string>
#include <string_view>

namespace calyra {

// One CSV log file as the tool has always written them: every "\n" written becomes CR LF.
class CsvFile {
 public:
  CsvFile() = default;
  ~CsvFile();
  CsvFile(const CsvFile&) = delete;
  CsvFile& operator=(const CsvFile&) = delete;

  // Creates the file, which must not exist yet: a file or symbolic link already there by that
  // name is refused and left as it is. False when it cannot be created; Failure() says why.
  bool Open(const std::string& name);
  bool IsOpen() const { return file_ != nullptr; }
  // Writes the text and hands it to the system, so the rows of a run that is killed survive.
  // False when the system refused it (a full disk, an I/O error); Failure() then says why.
  bool Write(std::string_view text);
  const std::string& Failure() const { return failure_; }

 private:
  std::FILE* file_ = nullptr;
  std::string failure_;
};

}  // namespace calyra
