// The CSV logs read in blocks, checked by their header, split into fields row by row.
#include "report/LogReader.h"

#include <cerrno>
#include <cstring>

#include "csvlog/CsvLayout.h"

namespace calyra {

namespace {

// Read pulls this many bytes (1 MiB) per fread. A line longer than one block stays in `pending`
// until its newline arrives, so this bounds the block buffer but not the pending text.
constexpr size_t kBlockBytes = 1 << 20;
// A header line longer than this is not one of ours.
constexpr size_t kLongestHeader = 4096;

// Strips any run of trailing LF and CR characters. That lets "\n", "\r\n" and a bare last line all
// compare equal to the header text.
std::string_view WithoutLineEnd(std::string_view text) {
  while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.remove_suffix(1);
  return text;
}

// Counts the commas and adds one, so "a,b,c" gives 3 and an empty string gives 1. Quoted commas
// are not recognised.
size_t CountFields(std::string_view text) {
  size_t count = 1;
  for (char c : text) count += c == ',' ? 1 : 0;
  return count;
}

// The columns after `known` in a header line, without the trailing empty one.
std::vector<std::string> ColumnsAfter(std::string_view line, std::string_view known) {
  // Walks the comma-led segments after the known header. For known "a,b" and the line "a,b,x,,y,",
  // the rest is ",x,,y,", which yields "x" and "y". Empty names are dropped, including the one
  // after a trailing comma.
  std::vector<std::string> extra;
  std::string_view rest = line.substr(known.size());
  while (!rest.empty() && rest.front() == ',') {
    rest.remove_prefix(1);
    const size_t comma = rest.find(',');
    const std::string_view name = rest.substr(0, comma);
    if (!name.empty()) extra.emplace_back(name);
    // The comma is kept at the front of `rest` so the loop condition sees it on the next turn.
    // npos ends the walk.
    rest = comma == std::string_view::npos ? std::string_view() : rest.substr(comma);
  }
  return extra;
}

}  // namespace

LogReader::~LogReader() {
  if (file_ != nullptr) std::fclose(file_);
}

// On any failure after fopen, file_ stays open and the destructor closes it. The header must sit
// within the first kLongestHeader bytes, since only one block of that size is read here.
bool LogReader::Open(const std::string& path, std::string& error) {
  file_ = std::fopen(path.c_str(), "rb");
  if (file_ == nullptr) {
    error = path + ": " + std::strerror(errno);
    return false;
  }
  std::string block(kLongestHeader, '\0');
  const size_t got = std::fread(block.data(), 1, block.size(), file_);
  if (std::ferror(file_) != 0) {
    error = path + ": " + std::strerror(errno);
    return false;
  }
  block.resize(got);
  if (block.empty()) {
    error = path + ": the file is empty";
    return false;
  }
  // With no newline in the block, the whole block is taken as the header line and leftover_ stays
  // empty.
  const size_t end = block.find('\n');
  const std::string_view line =
      WithoutLineEnd(std::string_view(block).substr(0, end == std::string::npos ? got : end));
  const std::string_view cpuHeader = WithoutLineEnd(csv::kCpuLogHeader);
  const std::string_view memHeader = WithoutLineEnd(csv::kMemLogHeader);
  std::string_view known;
  // cpu_ starts true, so only the memory branch has to change it.
  if (line.starts_with(cpuHeader)) {
    known = cpuHeader;
  } else if (line.starts_with(memHeader)) {
    known = memHeader;
    cpu_ = false;
  }
  // The header must match a known one exactly or be followed by a comma. A known header with
  // further letters glued onto its last name is rejected.
  if (known.empty() || (line.size() > known.size() && line[known.size()] != ',')) {
    error = path + ": not a CPU or memory log of calyra -c";
    return false;
  }
  // Counted from the known header rather than the file's line, so extra columns never raise the
  // number of fields split per row.
  knownColumns_ = CountFields(known);
  header_ = std::string(line);
  extraColumns_ = ColumnsAfter(line, known);
  // Bytes already read past the header belong to the first rows; Read starts from them.
  leftover_ = end == std::string::npos ? std::string() : block.substr(end + 1);
  return true;
}

// Blank lines are skipped without being counted. A line equal to the header is recorded by its
// number and never reaches the sink.
void LogReader::Line(std::string_view line, uint64_t number, LogRowSink& sink,
                     LogReadOutcome& outcome) {
  line = WithoutLineEnd(line);
  if (line.empty()) return;
  if (line == header_) {
    outcome.repeatedHeaders.push_back(number);
    return;
  }
  LogRow row;
  row.line = number;
  // At most limit-1 commas are split. With knownColumns_ 3, "1,2,3,9" gives "1", "2" and "3", and
  // the "9" is dropped. "1,2" gives a count of 2 and is left for the sink to reject. The cap of
  // kMaxFields keeps writes inside `fields`.
  const size_t limit = std::min(knownColumns_, LogRow::kMaxFields);
  while (row.count + 1 < limit) {
    const size_t comma = line.find(',');
    if (comma == std::string_view::npos) break;
    row.fields[row.count++] = line.substr(0, comma);
    line.remove_prefix(comma + 1);
  }
  // The last known column ends at the next comma: anything after it is an extra column.
  row.fields[row.count++] = line.substr(0, line.find(','));
  if (sink.Row(row)) {
    ++outcome.rows;
    return;
  }
  // Only the first bad row's line number is kept; the post-increment tests whether the count was
  // zero before this row.
  if (outcome.badRows++ == 0) outcome.firstBadLine = number;
}

LogReadOutcome LogReader::Read(LogRowSink& sink) {
  LogReadOutcome outcome;
  std::string pending = std::move(leftover_);
  std::string block(kBlockBytes, '\0');
  uint64_t number = 1;
  bool atEnd = false;
  while (!atEnd) {
    size_t from = 0;
    for (size_t end = pending.find('\n'); end != std::string::npos;
         end = pending.find('\n', from)) {
      Line(std::string_view(pending).substr(from, end - from), ++number, sink, outcome);
      from = end + 1;
    }
    // Keeps only the unfinished tail, which the next block completes.
    pending.erase(0, from);
    const size_t got = std::fread(block.data(), 1, block.size(), file_);
    // fread returns 0 both at end of file and on error; ferror tells them apart.
    if (got == 0) {
      outcome.readFailed = std::ferror(file_) != 0;
      atEnd = true;
    }
    pending.append(block, 0, got);
  }
  // A row the disk had no room for ends without its line end.
  if (!WithoutLineEnd(pending).empty()) outcome.lastRowCut = true;
  return outcome;
}

}  // namespace calyra
