// The run report's writer: reads the logs, draws the plots offscreen and writes the page.
#include <QApplication>
#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>

#include "app/RunReportWriter.h"
#include "orchestration/TextFormat.h"
#include "platform/NewFile.h"
#include "report/LogDigester.h"
#include "report/ReportPage.h"

namespace calyra {

namespace {

constexpr std::string_view kCpuSuffix = "_CLY-CPU.csv";
constexpr std::string_view kMemSuffix = "_CLY-MEM.csv";
constexpr std::string_view kCsvSuffix = ".csv";
constexpr std::string_view kReportSuffix = "_CLY-report.html";

// The logs' common prefix: a log's name without its kind and extension.
std::string ReportPathBeside(const std::string& log) {
  for (std::string_view suffix : {kCpuSuffix, kMemSuffix, kCsvSuffix}) {
    if (log.size() > suffix.size() && log.ends_with(suffix)) {
      return log.substr(0, log.size() - suffix.size()) + std::string(kReportSuffix);
    }
  }
  return log + std::string(kReportSuffix);
}

// The console tool has no Qt application; the plots need one, and never a display. The
// arguments outlive it, and are set afresh for each, since the application takes out the ones
// it reads.
std::unique_ptr<QApplication> OffscreenApplication() {
  if (QCoreApplication::instance() != nullptr) return nullptr;
  static char name[] = "calyra";
  static char platformOption[] = "-platform";
  static char platform[] = "offscreen";
  static int argc = 0;
  static char* argv[4] = {};
  argc = 3;
  argv[0] = name;
  argv[1] = platformOption;
  argv[2] = platform;
  argv[3] = nullptr;
  return std::make_unique<QApplication>(argc, argv);
}

// Qt's own warnings (a missing runtime folder, font fallbacks) mean nothing to the report's reader.
void QuietQt(QtMsgType type, const QMessageLogContext&, const QString& message) {
  if (type == QtFatalMsg) std::fprintf(stderr, "%s\n", qPrintable(message));
}

bool WritePage(const std::string& path, const std::string& html, std::string& error) {
  int cause = 0;
  std::FILE* file = CreateNewFile(path, cause);
  if (file == nullptr) {
    error = path + ": " + std::strerror(cause);
    return false;
  }
  const bool written = std::fwrite(html.data(), 1, html.size(), file) == html.size();
  cause = errno;
  if (std::fclose(file) != 0 || !written) {
    error = path + ": " + std::strerror(written ? errno : cause);
    std::remove(path.c_str());
    return false;
  }
  return true;
}

}  // namespace

bool WriteRunReport(const ReportRequest& request, std::string& writtenPath, std::string& error) {
  if (request.files.empty()) {
    error = "no log given";
    return false;
  }
  // Every file is opened and checked before any is read, so a bad one is found at once.
  std::vector<std::unique_ptr<LogReader>> readers;
  std::vector<std::string> paths;
  bool cpuSeen = false;
  bool memSeen = false;
  for (const std::string& path : request.files) {
    auto reader = std::make_unique<LogReader>();
    if (!reader->Open(path, error)) return false;
    bool& seen = reader->IsCpuLog() ? cpuSeen : memSeen;
    if (seen) {
      error = path + FormatText(": a second %s log; give one CPU log, one memory log or both",
                                reader->IsCpuLog() ? "CPU" : "memory");
      return false;
    }
    seen = true;
    readers.push_back(std::move(reader));
    paths.push_back(path);
  }
  if (readers.size() == 2 && !readers[0]->IsCpuLog()) {
    std::swap(readers[0], readers[1]);
    std::swap(paths[0], paths[1]);
  }
  LogDigester digester(request.facts.powerLimits);
  for (size_t i = 0; i < readers.size(); ++i) {
    if (!digester.Digest(paths[i], *readers[i], error)) return false;
  }
  const RunDigest digest = digester.Finish();

  const QtMessageHandler previous = qInstallMessageHandler(QuietQt);
  const std::unique_ptr<QApplication> application = OffscreenApplication();
  const std::vector<NamedPlot> plots = ReportPlots(digest, request.facts);
  std::vector<std::string> svgs;
  for (const NamedPlot& plot : plots) svgs.push_back(PlotSvg(plot.spec));
  const std::string html = ReportHtml(digest, request.facts, plots, svgs);
  qInstallMessageHandler(previous);

  const std::string path =
      request.output.empty() ? ReportPathBeside(request.files.front()) : request.output;
  if (!WritePage(path, html, error)) return false;
  writtenPath = path;
  return true;
}

}  // namespace calyra
