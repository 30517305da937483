// Reading one of the console's CSV logs as a stream of rows split into fields.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

namespace calyra {

// The fields of one row; only as many as the known columns are split, the rest stay in the last.
struct LogRow {
  static constexpr size_t kMaxFields = 13;
  std::string_view fields[kMaxFields];
  size_t count = 0;
  uint64_t line = 0;
};

// What reading found besides the rows.
struct LogReadOutcome {
  uint64_t rows = 0;  // rows the sink took
  uint64_t badRows = 0;
  uint64_t firstBadLine = 0;
  bool lastRowCut = false;                // the file ends inside a row
  std::vector<uint64_t> repeatedHeaders;  // lines where the header appears again
  bool readFailed = false;
};

// Takes rows; false when the row does not fit the log (it is then counted as a bad row).
class LogRowSink {
 public:
  virtual ~LogRowSink() = default;
  virtual bool Row(const LogRow& row) = 0;
};

// One CSV log of the console tool, checked by its header and read in large blocks, so a log of
// any length passes through a fixed amount of memory.
class LogReader {
 public:
  LogReader() = default;
  ~LogReader();
  LogReader(const LogReader&) = delete;
  LogReader& operator=(const LogReader&) = delete;

  // Opens the file and reads its header. False, with one sentence in `error`, for a file that
  // cannot be read, is empty or is not a CPU or memory log of the console tool.
  bool Open(const std::string& path, std::string& error);
  bool IsCpuLog() const { return cpu_; }
  // Names of the columns after the known ones.
  const std::vector<std::string>& ExtraColumns() const { return extraColumns_; }
  LogReadOutcome Read(LogRowSink& sink);

 private:
  void Line(std::string_view line, uint64_t number, LogRowSink& sink, LogReadOutcome& outcome);

  std::FILE* file_ = nullptr;
  bool cpu_ = true;
  size_t knownColumns_ = 0;
  std::string header_;
  std::vector<std::string> extraColumns_;
  std::string leftover_;  // what the header's read block held after the header
};

}  // namespace calyra
