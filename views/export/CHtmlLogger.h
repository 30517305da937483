// The data log's HTML writer: head, table, rows and the save call.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

#include "views/export/LogTable.h"

namespace calyra {

class Prompt;

// The face, size and colour (0xRRGGBB) of the table's texts.
struct HtmlFont {
  std::string face;
  int size = 0;
  uint32_t color = 0;
};

// Writes a data log as an HTML 3.2 table, row by row through a buffered file: the head, the
// TABLE and CAPTION lines, one TR per row with one cell per column on alternating row colours,
// and the footer, which is written exactly once per file whichever way the save ends.
class CHtmlLogger {
 public:
  static constexpr uint32_t kEvenRowColor = 0xFFFFFF;
  static constexpr uint32_t kOddRowColor = 0xD3D3D3;

  CHtmlLogger() = default;
  CHtmlLogger(const CHtmlLogger&) = delete;
  CHtmlLogger& operator=(const CHtmlLogger&) = delete;
  // Ends the table, then closes the file.
  virtual ~CHtmlLogger();

  // Creates (or replaces) the file for binary writing.
  bool Open(const std::string& fileName);
  // The document type, HEAD with `title` and the BODY tag, flushed to the file at once so that
  // a file that takes nothing is found before the table.
  bool WriteHead(const std::string& title);
  // Makes one cell per column and writes the TABLE and CAPTION lines. False without an open
  // file, without columns or when a write falls short.
  bool BeginTable(int columnCount, const HtmlFont& font, const std::string& caption);
  void SetCellText(int column, std::string_view text);
  // One TR of the cells (TH for the header row, TD otherwise) on the colour of the row counter.
  bool WriteRow(const HtmlFont& font, bool header);
  // Frees the cells and writes the footer unless it was written already.
  void EndTable();
  // Flushes and closes the file; false when anything written since Open was lost.
  bool Close();

  const std::string& FileName() const { return fileName_; }
  // The error number of the first failed write, 0 while none failed.
  int Error() const { return error_; }

 private:
  struct Cell {
    std::string text;
    std::string attributes;
  };

  bool Write(std::string_view bytes);

  std::FILE* file_ = nullptr;
  std::string fileName_;
  std::vector<Cell> cells_;
  std::string line_;
  int32_t rowCounter_ = 0;
  bool footerWritten_ = false;
  int error_ = 0;
};

// Writes `table` of log `kind` to `fileName` as HTML. Shows "Log is empty!" for a table without
// rows, the open-error message when the file cannot be created or written, "Failed to create cly
// log in html." when the table cannot be begun, and the success message only when every byte
// reached the file. True on success.
bool SaveHtml(const LogTable& table, int kind, const std::string& fileName, Prompt& prompt);

}  // namespace calyra
