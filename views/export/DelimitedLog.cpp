// Writing a data log as CSV or tab-separated text with CR LF line ends.
#include "views/export/DelimitedLog.h"

#include <cerrno>
#include <cstdio>
#include <string_view>

#include "orchestration/TextFormat.h"
#include "platform/Prompt.h"
#include "views/export/LogMessages.h"

namespace calyra {

namespace {

// The files are read on the platform the logs come from, so every line ends in CR LF.
constexpr std::string_view kLineEnd = "\r\n";

// The error number of the call that just failed; a short write that set none still fails.
int LastError() { return errno != 0 ? errno : EIO; }

class DelimitedFile {
 public:
  explicit DelimitedFile(const std::string& fileName)
      : file_(std::fopen(fileName.c_str(), kNewFileMode)),
        error_(file_ == nullptr ? LastError() : 0) {}
  DelimitedFile(const DelimitedFile&) = delete;
  DelimitedFile& operator=(const DelimitedFile&) = delete;
  ~DelimitedFile() { Close(); }

  bool Good() const { return error_ == 0; }
  int Error() const { return error_; }

  // One field per column: the cell text (nothing for a missing cell) and the separator.
  void Line(const std::vector<std::string>& fields, size_t columns, std::string_view separator) {
    line_.clear();
    for (size_t c = 0; c < columns; ++c) {
      if (c < fields.size()) line_ += fields[c];
      line_ += separator;
    }
    line_ += kLineEnd;
    if (Good() && std::fwrite(line_.data(), 1, line_.size(), file_) != line_.size()) {
      error_ = LastError();
    }
  }

  // Flushes the buffer; a failure here loses what was written.
  void Close() {
    if (file_ == nullptr) return;
    if (std::fclose(file_) != 0 && Good()) error_ = LastError();
    file_ = nullptr;
  }

 private:
  std::FILE* file_;
  int error_;
  std::string line_;
};

}  // namespace

bool SaveDelimited(const LogTable& table, const std::string& fileName, const std::string& separator,
                   Prompt& prompt) {
  if (table.rows.empty()) {
    prompt.ShowMessage(kLogEmptyText);
    return false;
  }
  DelimitedFile file(fileName);
  if (file.Good()) {
    const size_t columns = table.columns.size();
    file.Line(table.columns, columns, separator);
    for (auto row = table.rows.rbegin(); row != table.rows.rend() && file.Good(); ++row) {
      file.Line(*row, columns, separator);
    }
    file.Close();
  }
  if (!file.Good()) {
    prompt.ShowError(FormatText(kLogOpenErrorFormat, fileName.c_str(), file.Error()));
    return false;
  }
  prompt.ShowMessage(FormatText(kLogSavedFormat, fileName.c_str()));
  return true;
}

}  // namespace calyra
