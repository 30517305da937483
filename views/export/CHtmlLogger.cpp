// Writing a data log as an HTML table through a buffered file.
#include "views/export/CHtmlLogger.h"

#include <cerrno>

#include "orchestration/TextFormat.h"
#include "platform/Prompt.h"
#include "views/export/LogMessages.h"

namespace calyra {

namespace {

// Each title serves both as the page's TITLE and as the table caption.
constexpr const char* kCpuTitle = "CLY - CPU Data Log";
constexpr const char* kMemTitle = "CLY - Memory Data Log";
constexpr uint32_t kPageColor = 0xFFFFFF;
constexpr uint32_t kTextColor = 0x000000;
constexpr int kTableWidthPercent = 100;
constexpr int kTableBorder = 1;
// Reserved per cell so that refilling the texts row after row rarely reallocates.
constexpr size_t kCellCapacity = 100;
// What an empty cell shows, so that the browser still draws its borders.
constexpr const char* kEmptyCellText = "-";

constexpr const char* kDocumentType = "<!DOCTYPE HTML PUBLIC -//W3C//DTD HTML 3.2//EN>";
constexpr const char* kHeadFormat = "<HTML>\n<HEAD>\n <TITLE>%s</TITLE>\n</HEAD>\n\n%s";
constexpr const char* kBodyFormat = "<BODY BACKCOLOR=\"#%06X\" TEXT=\"#%06X\">";
constexpr const char* kTableFormat =
    "<TABLE WIDTH=\"%d%%\" BORDER=%d CELLSPACING=\"0\" ALIGN=\"%s\">";
constexpr const char* kCaptionFormat =
    "<CAPTION ALIGN=\"TOP\"><FONT FACE =\"%s\"><FONT size=\"5\">%s</FONT></CAPTION>";
constexpr const char* kRowStart = "<TR ALIGN=\"CENTER\">";
constexpr const char* kCellFormat =
    "<%s %s BGCOLOR=\"#%06X\"><FONT FACE=\"%s\"><FONT SIZE=\"%d\" COLOR=\"#%06X\">%s</FONT>";
constexpr const char* kRowEnd = " \n";
constexpr const char* kFooter = "\n</TABLE>\n</BODY>\n</HTML>\n";

// The error number of the call that just failed; a short write that set none still fails.
int LastError() { return errno != 0 ? errno : EIO; }

// The same font serves the header row and the data rows.
HtmlFont CellFont() { return HtmlFont{"Arial", 2, kTextColor}; }

}  // namespace

// A logger left open still gets the footer at most once and its file closed.
CHtmlLogger::~CHtmlLogger() {
  EndTable();
  Close();
}

// Resets the footer flag and error, so one object can be opened again after closing.
bool CHtmlLogger::Open(const std::string& fileName) {
  fileName_ = fileName;
  footerWritten_ = false;
  error_ = 0;
  file_ = std::fopen(fileName.c_str(), kNewFileMode);
  if (file_ == nullptr) error_ = LastError();
  return file_ != nullptr;
}

bool CHtmlLogger::WriteHead(const std::string& title) {
  const std::string body = FormatText(kBodyFormat, kPageColor, kTextColor);
  // Short-circuits at the first failed write. The flush surfaces buffered write errors before any
  // table is written.
  const bool written = Write(kDocumentType) && Write("\n") &&
                       Write(FormatText(kHeadFormat, title.c_str(), body.c_str())) && Write("\n");
  if (written && std::fflush(file_) != 0) {
    error_ = LastError();
    return false;
  }
  return written;
}

bool CHtmlLogger::BeginTable(int columnCount, const HtmlFont& font, const std::string& caption) {
  // Fails on a closed file or a table without columns, leaving the cells untouched.
  if (file_ == nullptr || columnCount <= 0) return false;
  cells_.assign(static_cast<size_t>(columnCount), Cell{});
  for (Cell& cell : cells_) cell.text.reserve(kCellCapacity);
  return Write(FormatText(kTableFormat, kTableWidthPercent, kTableBorder, "CENTER")) &&
         Write("\n") && Write(FormatText(kCaptionFormat, font.face.c_str(), caption.c_str())) &&
         Write("\n");
}

void CHtmlLogger::SetCellText(int column, std::string_view text) {
  if (column < 0 || static_cast<size_t>(column) >= cells_.size()) return;
  cells_[static_cast<size_t>(column)].text.assign(text);
}

bool CHtmlLogger::WriteRow(const HtmlFont& font, bool header) {
  // The colour alternates with rowCounter_, and the header row counts too: the header takes the
  // even colour and the first data row the odd one.
  const uint32_t color = rowCounter_ % 2 == 0 ? kEvenRowColor : kOddRowColor;
  const char* tag = header ? "TH" : "TD";
  line_ = kRowStart;
  for (const Cell& cell : cells_) {
    line_ += FormatText(kCellFormat, tag, cell.attributes.c_str(), color, font.face.c_str(),
                        font.size, font.color, cell.text.c_str());
  }
  line_ += kRowEnd;
  ++rowCounter_;
  return Write(line_);
}

void CHtmlLogger::EndTable() {
  cells_.clear();
  rowCounter_ = 0;
  // footerWritten_ keeps the footer from being written twice when both SaveHtml and the destructor
  // call EndTable.
  if (file_ != nullptr && !footerWritten_) {
    footerWritten_ = true;
    Write(kFooter);
  }
}

bool CHtmlLogger::Close() {
  // Returns false when any earlier write failed, even if fclose succeeds; the first recorded error
  // is kept.
  if (file_ == nullptr) return error_ == 0;
  if (std::fclose(file_) != 0 && error_ == 0) error_ = LastError();
  file_ = nullptr;
  return error_ == 0;
}

bool CHtmlLogger::Write(std::string_view bytes) {
  if (file_ == nullptr) return false;
  if (std::fwrite(bytes.data(), 1, bytes.size(), file_) == bytes.size()) return true;
  if (error_ == 0) error_ = LastError();
  return false;
}

bool SaveHtml(const LogTable& table, int kind, const std::string& fileName, Prompt& prompt) {
  // An empty log shows a message and creates no file.
  if (table.rows.empty()) {
    prompt.ShowMessage(kLogEmptyText);
    return false;
  }
  const auto showOpenError = [&](int error) {
    prompt.ShowError(FormatText(kLogOpenErrorFormat, fileName.c_str(), error));
    return false;
  };
  CHtmlLogger logger;
  if (!logger.Open(fileName)) return showOpenError(logger.Error());
  const std::string title = kind == kCpuLogKind ? kCpuTitle : kMemTitle;
  if (!logger.WriteHead(title)) {
    logger.EndTable();
    logger.Close();
    return showOpenError(logger.Error());
  }
  const HtmlFont font = CellFont();
  const int columns = static_cast<int>(table.columns.size());
  // On this path the destructor still ends the table and closes the file.
  if (!logger.BeginTable(columns, font, title)) {
    prompt.ShowMessage(kHtmlTableFailedText);
    return false;
  }
  for (int c = 0; c < columns; ++c) logger.SetCellText(c, table.columns[static_cast<size_t>(c)]);
  bool written = logger.WriteRow(font, true);
  // The model holds rows newest first, so reading them backwards writes the display order upside
  // down, oldest first unless sorted. The loop stops at the first failed row.
  for (auto row = table.rows.rbegin(); row != table.rows.rend() && written; ++row) {
    for (int c = 0; c < columns; ++c) {
      const size_t column = static_cast<size_t>(c);
      const bool empty = column >= row->size() || (*row)[column].empty();
      logger.SetCellText(c, empty ? kEmptyCellText : (*row)[column]);
    }
    written = logger.WriteRow(font, false);
  }
  logger.EndTable();
  // A close that fails, or any earlier write error, is reported with the same message as a failed
  // open.
  if (!logger.Close()) return showOpenError(logger.Error());
  prompt.ShowMessage(FormatText(kLogSavedFormat, fileName.c_str()));
  return true;
}

}  // namespace calyra
