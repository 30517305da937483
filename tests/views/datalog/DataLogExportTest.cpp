// Tests of saving the Data Log as CSV, text and HTML against golden files.
#include <gtest/gtest.h>
#include <sys/resource.h>

#include <QCoreApplication>
#include <QTemporaryDir>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "support/FakePlatform.h"
#include "support/SimulatedModel.h"
#include "support/SourceTree.h"
#include "views/datalog/CDataLogDlg.h"
#include "views/datalog/CDataLogForm.h"
#include "views/datalog/DataLogRows.h"
#include "views/export/CHtmlLogger.h"
#include "views/export/DelimitedLog.h"

namespace calyra {
namespace {

using test::RecordingPrompt;
using test::SimulatedModel;

std::filesystem::path GoldenFolder() { return test::SourceTree() / "tests" / "data" / "datalog"; }

std::string ReadFile(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// A processor log of two ticks and a memory log of one, oldest row first (the order they are
// written, each at the top of the list).
std::vector<LogRow> CpuRowsAsWritten() {
  return {{"20260101_120000", "0", "", "", "2394.6", "2700.0", "57.3", "48", "53", "0.951", "86.4",
           "0", "10.500"},
          {"20260101_120001", "0", "", "", "2401.2", "2700.0", "99.2", "49", "52", "0.953", "88.0",
           "1", "10.100"},
          {"20260101_120001", "0", "1", "1", " 0.0", "", "99.20", "47", "54", "", "", "1", ""}};
}

std::vector<LogRow> MemRowsAsWritten() {
  return {{"20260101_120000", "0", "", "", "", "41", "12.5"},
          {"20260101_120000", "0", "1", "", "", "38", ""},
          {"20260101_120000", "0", "1", "2", "0", "41", ""}};
}

LogTable Table(int kind, const std::vector<LogRow>& asWritten) {
  LogTable table;
  for (const LogColumn& column : LogColumns(kind)) table.columns.emplace_back(column.text);
  table.rows.assign(asWritten.rbegin(), asWritten.rend());
  return table;
}

// The Data Log on a one-package server, saving into a folder of its own at a fixed moment.
struct SavingView {
  SavingView() : view(server.model, prompt) {
    view.localTime = [] { return LocalTime{2026, 1, 1, 12, 0, 0}; };
    SetLogPath(folder.path().toStdString() + "/");
  }

  void SetLogPath(const std::string& path) {
    view.editLogSettings = [path](DataLogSettings& settings) {
      settings.logPath = QString::fromStdString(path);
      return true;
    };
    view.OnLogSettings();
  }

  std::string File(const char* name) const { return folder.path().toStdString() + "/" + name; }

  SimulatedModel server{{1, 2, 1}};
  RecordingPrompt prompt;
  QTemporaryDir folder;
  CDataLogDlg view;
};

TEST(DataLogExport, EachFormatWritesBothLogsByteForByte) {
  struct Case {
    void (CDataLogDlg::*command)();
    const char* extension;
  };
  for (const Case& c : {Case{&CDataLogDlg::OnSaveCsv, "csv"}, Case{&CDataLogDlg::OnSaveText, "txt"},
                        Case{&CDataLogDlg::OnSaveHtml, "html"}}) {
    SCOPED_TRACE(c.extension);
    SavingView saving;
    saving.view.Page(kCpuLogKind).Model().AddRows(CpuRowsAsWritten());
    saving.view.Page(kMemLogKind).Model().AddRows(MemRowsAsWritten());
    (saving.view.*c.command)();

    const std::string cpu = saving.File("20260101_120000_CLY-CPU.") + c.extension;
    const std::string mem = saving.File("20260101_120000_CLY-MEM.") + c.extension;
    EXPECT_EQ(ReadFile(cpu), ReadFile(GoldenFolder() / (std::string("Cpu.") + c.extension)));
    EXPECT_EQ(ReadFile(mem), ReadFile(GoldenFolder() / (std::string("Mem.") + c.extension)));
    EXPECT_EQ(saving.prompt.shown,
              (std::vector<std::string>{"File '" + cpu + "' was saved successfully.",
                                        "File '" + mem + "' was saved successfully."}));
  }
}

TEST(DataLogExport, AnEmptyLogSaysSoAndWritesNoFile) {
  for (const bool html : {false, true}) {
    SavingView saving;
    saving.view.Page(kCpuLogKind).Model().AddRows(CpuRowsAsWritten());
    if (html) {
      saving.view.OnSaveHtml();
    } else {
      saving.view.OnSaveCsv();
    }
    const std::string extension = html ? "html" : "csv";
    const std::string cpu = saving.File("20260101_120000_CLY-CPU.") + extension;
    EXPECT_EQ(
        saving.prompt.shown,
        (std::vector<std::string>{"File '" + cpu + "' was saved successfully.", "Log is empty!"}));
    EXPECT_TRUE(std::filesystem::exists(cpu));
    EXPECT_FALSE(std::filesystem::exists(saving.File("20260101_120000_CLY-MEM.") + extension));

    saving.prompt.shown.clear();
    saving.view.OnClearAllLogs();
    saving.view.OnSaveText();
    EXPECT_EQ(saving.prompt.shown, (std::vector<std::string>{"Log is empty!", "Log is empty!"}));
  }
}

TEST(DataLogExport, TheLogPathIsAPlainPrefix) {
  SavingView saving;
  const std::string prefix = saving.folder.path().toStdString() + "/logs";
  saving.SetLogPath(prefix);
  saving.view.Page(kCpuLogKind).Model().AddRows(CpuRowsAsWritten());
  saving.view.OnSaveCsv();
  EXPECT_TRUE(std::filesystem::exists(prefix + "20260101_120000_CLY-CPU.csv"));
}

// Lets the process write files of at most `bytes` bytes: a write beyond fails with EFBIG.
class FileSizeLimit {
 public:
  explicit FileSizeLimit(rlim_t bytes) {
    getrlimit(RLIMIT_FSIZE, &saved_);
    previousHandler_ = std::signal(SIGXFSZ, SIG_IGN);
    rlimit limited = saved_;
    limited.rlim_cur = bytes;
    setrlimit(RLIMIT_FSIZE, &limited);
  }
  FileSizeLimit(const FileSizeLimit&) = delete;
  FileSizeLimit& operator=(const FileSizeLimit&) = delete;
  ~FileSizeLimit() {
    setrlimit(RLIMIT_FSIZE, &saved_);
    std::signal(SIGXFSZ, previousHandler_);
  }

 private:
  rlimit saved_{};
  void (*previousHandler_)(int) = nullptr;
};

// Saves the processor table to `file` in `format` ("csv", "txt" or "html").
bool SaveAs(const std::string& file, const char* format, RecordingPrompt& prompt) {
  const LogTable table = Table(kCpuLogKind, CpuRowsAsWritten());
  if (std::string(format) == "html") return SaveHtml(table, kCpuLogKind, file, prompt);
  return SaveDelimited(table, file, std::string(format) == "csv" ? "," : " ", prompt);
}

std::vector<std::string> OpenError(const std::string& file, int error) {
  return {"error: Log file '" + file + "' open error (ERR:" + std::to_string(error) + ")."};
}

// The HTML writer used to stay silent when its file could not be created or its head not be
// written, and to report success after a failed row; it now fails as the delimited writer does.
TEST(DataLogExport, EveryWriterReportsAFileThatCannotBeWritten) {
  struct Case {
    const char* file;
    int error;
  };
  const std::string missing =
      (std::filesystem::temp_directory_path() / "calyra-no-such-folder" / "x_CLY-CPU").string();
  for (const Case& c : {Case{missing.c_str(), ENOENT}, Case{"/dev/full", EEXIST}}) {
    for (const char* format : {"csv", "txt", "html"}) {
      SCOPED_TRACE(std::string(c.file) + " " + format);
      const std::string file = c.file == missing ? missing + "." + format : c.file;
      RecordingPrompt prompt;
      EXPECT_FALSE(SaveAs(file, format, prompt));
      EXPECT_EQ(prompt.shown, OpenError(file, c.error));
    }
  }
  QTemporaryDir folder;
  for (const char* format : {"csv", "txt", "html"}) {
    SCOPED_TRACE(std::string("no room ") + format);
    const std::string file = folder.path().toStdString() + "/full_CLY-CPU." + format;
    RecordingPrompt prompt;
    bool saved = true;
    {
      const FileSizeLimit limit(0);
      saved = SaveAs(file, format, prompt);
    }
    EXPECT_FALSE(saved);
    EXPECT_EQ(prompt.shown, OpenError(file, EFBIG));
  }
}

// The files are named by the second, so another user can put a link or a file under the next
// names in a shared log folder. A save never writes through either.
TEST(DataLogExport, ANameThatExistsIsReportedAndNeverWrittenThrough) {
  QTemporaryDir folder;
  const std::string base = folder.path().toStdString() + "/";
  std::ofstream(base + "victim") << "precious";
  for (const char* format : {"csv", "txt", "html"}) {
    SCOPED_TRACE(format);
    const std::string link = base + "link_CLY-CPU." + format;
    const std::string existing = base + "existing_CLY-CPU." + format;
    std::filesystem::create_symlink(base + "victim", link);
    std::ofstream(existing) << "kept";
    for (const std::string& file : {link, existing}) {
      RecordingPrompt prompt;
      EXPECT_FALSE(SaveAs(file, format, prompt));
      EXPECT_EQ(prompt.shown, OpenError(file, EEXIST));
    }
    EXPECT_EQ(ReadFile(base + "victim"), "precious");
    EXPECT_EQ(ReadFile(existing), "kept");
  }
}

TEST(DataLogExport, AFailedRowEndsTheHtmlSaveWithoutSuccess) {
  QTemporaryDir folder;
  const std::string file = folder.path().toStdString() + "/big_CLY-CPU.html";
  std::vector<LogRow> rows;
  for (int i = 0; i < 200; ++i) rows.push_back(CpuRowsAsWritten()[static_cast<size_t>(i % 3)]);
  const LogTable table = Table(kCpuLogKind, rows);
  RecordingPrompt prompt;
  bool saved = true;
  {
    // Room for the head and a few rows, far less than the whole table.
    const FileSizeLimit limit(8192);
    saved = SaveHtml(table, kCpuLogKind, file, prompt);
  }
  EXPECT_FALSE(saved);
  EXPECT_EQ(prompt.shown,
            (std::vector<std::string>{"error: Log file '" + file +
                                      "' open error (ERR:" + std::to_string(EFBIG) + ")."}));
  EXPECT_EQ(std::filesystem::file_size(file), 8192u);
}

TEST(DataLogExport, TheHtmlTableNeedsAnOpenFileAndColumns) {
  const HtmlFont font{"Arial", 2, 0};
  CHtmlLogger closed;
  EXPECT_FALSE(closed.BeginTable(13, font, "CLY - CPU Data Log"));

  QTemporaryDir folder;
  const std::string file = folder.path().toStdString() + "/t.html";
  {
    CHtmlLogger logger;
    ASSERT_TRUE(logger.Open(file));
    EXPECT_FALSE(logger.BeginTable(0, font, "CLY - CPU Data Log"));
    logger.EndTable();
    logger.EndTable();
  }
  // The footer is written once, however often the table is ended.
  EXPECT_EQ(ReadFile(file), "\n</TABLE>\n</BODY>\n</HTML>\n");
}

}  // namespace
}  // namespace calyra
