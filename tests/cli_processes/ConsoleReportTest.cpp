// The real calyra console run with -report on the simulated server: the page beside the logs.
#include <gtest/gtest.h>

#include <csignal>
#include <filesystem>
#include <fstream>
#include <regex>

#include "RunningProgram.h"
#include "support/ProgramRun.h"
#include "support/ReportHtml.h"

namespace calyra {
namespace {

namespace fs = std::filesystem;

const std::map<std::string, std::string> kSimulated = {{"CALYRA_PLATFORM", "simulated"},
                                                       {"CALYRA_SIM_SHAPE", "2x2x2"}};
constexpr std::chrono::seconds kStartTimeout{30};
constexpr size_t kPowerColumn = 10;

std::string Calyra() { return test::BinaryDirectory() + "/calyra"; }

fs::path FreshFolder(const std::string& name) {
  const fs::path folder = fs::temp_directory_path() / name;
  fs::remove_all(folder);
  fs::create_directories(folder);
  return folder;
}

// The report the run printed, checked to lie beside its logs under their common prefix.
fs::path PrintedReport(const std::string& out, const fs::path& folder) {
  std::smatch match;
  if (!std::regex_search(out, match, std::regex(R"(Report: (\S+)_CLY-report\.html\n)"))) return {};
  const std::string prefix = match[1];
  EXPECT_EQ(fs::path(prefix).parent_path(), folder);
  EXPECT_TRUE(fs::exists(prefix + "_CLY-CPU.csv"));
  EXPECT_TRUE(fs::exists(prefix + "_CLY-MEM.csv"));
  return prefix + "_CLY-report.html";
}

// The greatest POWER(W) of package p's rows in the CPU log.
double PeakPowerOfCsv(const fs::path& cpuLog, int package) {
  std::ifstream in(cpuLog);
  std::string row;
  std::getline(in, row);
  double peak = -1;
  const std::string prefix = "," + std::to_string(package) + ",,,";
  while (std::getline(in, row)) {
    if (row.find(prefix) != 15) continue;
    size_t at = 0;
    for (size_t column = 0; column < kPowerColumn; ++column) at = row.find(',', at) + 1;
    peak = std::max(peak, std::stod(row.substr(at)));
  }
  return peak;
}

TEST(ConsoleReport, ACompletedRunWritesItsReportBesideTheLogs) {
  const fs::path folder = FreshFolder("calyra-console-report");
  const test::ProgramResult run = test::RunProgram(
      Calyra(),
      {"-c", "-t", "4", "-mt", "3", "-log", folder.string() + "/", "-loglvl", "2", "-report"},
      kSimulated);
  ASSERT_EQ(run.exitStatus, 0) << run.out << run.err;
  const fs::path report = PrintedReport(run.out, folder);
  ASSERT_FALSE(report.empty()) << run.out;
  const std::string html = test::ReadWholeFile(report);
  std::string cpuLog = report.string();
  cpuLog.replace(cpuLog.size() - std::string("report.html").size(), std::string::npos, "CPU.csv");
  for (int p = 0; p < 2; ++p) {
    EXPECT_EQ(test::ReportValue(html, "p" + std::to_string(p) + "-peak-power"),
              PeakPowerOfCsv(cpuLog, p))
        << p;
    // A live run knows its power limit.
    EXPECT_TRUE(test::ReportValue(html, "p" + std::to_string(p) + "-above-limit")) << p;
  }
  EXPECT_EQ(test::ReportValue(html, "workloads-lost"), 0);
  // Both controllers' channels 2 and 3 share their numbers in the log; every DIMM is told apart.
  size_t dimms = 0;
  for (size_t at = html.find("<span class=\"dimm"); at != std::string::npos;
       at = html.find("<span class=\"dimm", at + 1)) {
    ++dimms;
  }
  EXPECT_EQ(dimms, 16u);
  EXPECT_NE(html.find("<td id=\"run-ending\">completed</td>"), std::string::npos);
  for (const char* id : {"plot-p0-power", "plot-p0-temperature", "plot-p0-frequency",
                         "plot-p0-usage", "plot-p1-power", "plot-p1-temperature",
                         "plot-p1-frequency", "plot-p1-usage", "plot-memory"}) {
    const size_t at = html.find(std::string("<figure id=\"") + id + "\">");
    ASSERT_NE(at, std::string::npos) << id;
    const std::string figure = html.substr(at, html.find("</figure>", at) - at);
    // Every plot draws the run's points: axes and ticks are lines of two points, a series is
    // a line through one point per second logged.
    const std::regex seriesLine(R"(points="([-0-9.]+,[-0-9.]+ ){5,})");
    EXPECT_TRUE(std::regex_search(figure, seriesLine)) << id;
  }
  fs::remove_all(folder);
}

TEST(ConsoleReport, AnInterruptedRunWritesItsReportToo) {
  const fs::path folder = FreshFolder("calyra-console-report-interrupted");
  test::RunningProgram calyra(Calyra(), {"-c", "-t", "0", "-log", folder.string() + "/", "-report"},
                              kSimulated);
  ASSERT_TRUE(calyra.Started());
  ASSERT_TRUE(calyra.WaitForOutput("Time Elapsed: 0:00:02 \r", kStartTimeout)) << calyra.Output();
  calyra.SignalWithItsWorkloads(SIGINT);
  EXPECT_EQ(calyra.Wait(), 0);
  const fs::path report = PrintedReport(calyra.Output(), folder);
  ASSERT_FALSE(report.empty()) << calyra.Output();
  EXPECT_NE(test::ReadWholeFile(report).find("interrupted (Ctrl-C or a stop signal)"),
            std::string::npos);
  EXPECT_EQ(test::RunningWorkloads(), std::vector<int>{});
  fs::remove_all(folder);
}

}  // namespace
}  // namespace calyra
