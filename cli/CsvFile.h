#pragma once

#include <fstream>
#include <string>
#include <string_view>

namespace calyra {

// One CSV log file as the original's text-mode files were: every "\n" written becomes CR LF.
class CsvFile {
 public:
  // Creates or truncates the file; false when it cannot be opened.
  bool Open(const std::string& name);
  bool IsOpen() const { return file.is_open(); }
  // Writes the text and hands it to the system, so the rows of a run that is killed survive.
  void Write(std::string_view text);

 private:
  std::ofstream file;
};

}  // namespace calyra
