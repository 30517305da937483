// The run report from log fixtures: verdict figures read back by id, notes on odd logs, errors.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <vector>

#include "app/RunReportWriter.h"
#include "support/ReportHtml.h"
#include "support/SourceTree.h"

namespace calyra {
namespace {

namespace fs = std::filesystem;
using test::ReportNotes;
using test::ReportValue;

// Fixtures are read from the source tree, not copied to the build, so the tests see the checked-in
// logs as they are.
fs::path ReportFixtures() { return test::SourceTree() / "tests" / "data" / "report"; }

// Gives each test its own scratch folder under the system temp directory, created in SetUp and
// deleted in TearDown.
class RunReportTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The folder is named after the test so different tests never share output; remove_all first
    // clears leftovers from an earlier run that stopped before TearDown.
    folder_ = fs::temp_directory_path() /
              ("calyra-report-" +
               std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()));
    fs::remove_all(folder_);
    fs::create_directories(folder_);
  }
  void TearDown() override { fs::remove_all(folder_); }

  // The page written for these fixtures, removed once read; fails the test when none was written.
  std::string Report(const std::vector<std::string>& fixtures, RunFacts facts = {}) {
    // Designated initializers must follow the field order of ReportRequest; files is filled just
    // below from the fixture names.
    ReportRequest request{
        .files = {}, .output = (folder_ / "report.html").string(), .facts = std::move(facts)};
    for (const std::string& name : fixtures) request.files.push_back(Fixture(name));
    std::string written;
    std::string error;
    EXPECT_TRUE(WriteRunReport(request, written, error)) << error;
    EXPECT_EQ(written, request.output);
    const std::string html = test::ReadWholeFile(request.output);
    // WriteRunReport refuses to overwrite an existing file, as BadInputWritesNothing shows, so
    // removing the page lets a later Report call in the same test write to the same path.
    fs::remove(request.output);
    return html;
  }

  static std::string Fixture(const std::string& name) { return (ReportFixtures() / name).string(); }

  fs::path folder_;
};

// The id is the one ReportValue looks up in the page; the value is compared within 1e-3.
struct Expected {
  const char* id;
  double value;
};

struct FixtureCase {
  std::vector<std::string> files;
  std::vector<Expected> figures;
};

// Files may come in either order, as the level-1 pair puts the memory log first; the 1e-3
// tolerance lets 560/3 ≈ 186.667 and 220/3 ≈ 73.333 match the page's rounded figures.
TEST_F(RunReportTest, VerdictFiguresOfEachFixture) {
  const std::vector<FixtureCase> cases = {
      {{"completed_CLY-CPU.csv", "completed_CLY-MEM.csv"},
       {{"p0-peak-power", 150.5},
        {"p0-mean-power", 130.125},
        {"p0-peak-temperature", 75},
        {"p0-least-margin", 17},
        {"p0-thermal-status", 1},
        {"p0-mean-frequency", 2720},
        {"p0-least-frequency", 2610},
        {"p0-mean-usage", 82.5},
        {"p1-peak-power", 99.5},
        {"p1-mean-power", 95.375},
        {"p1-least-margin", 34},
        {"p1-thermal-status", 0},
        {"p1-mean-frequency", 2720.5},
        {"p1-least-frequency", 2611},
        {"dimm-0-0-0-0-peak", 43},
        {"dimm-0-0-2-1-peak", 47},
        {"dimm-1-0-0-0-peak", 44},
        {"dimm-1-0-2-1-peak", 48},
        // Channel 2 again, after channel 2's DIMM 1: the second controller's.
        {"dimm-0-1-2-0-peak", 53},
        {"dimm-1-1-2-0-peak", 54},
        {"p0-peak-dram-power", 13},
        {"p1-mean-dram-power", 11.5},
        {"run-duration", 4}}},
      {{"level1_CLY-MEM.csv", "level1_CLY-CPU.csv"},
       {{"p0-peak-power", 210},
        {"p0-mean-power", 560.0 / 3},
        {"p0-least-margin", 6},
        {"p0-mean-frequency", 3050},
        {"p0-least-frequency", 3000},
        {"p0-mean-usage", 220.0 / 3},
        {"dimm-0-average-peak", 88},
        {"run-duration", 3}}},
      {{"interrupted_CLY-CPU.csv"}, {{"p0-peak-power", 122}, {"p1-peak-power", 122}}},
      {{"cut_CLY-CPU.csv"}, {{"p0-peak-power", 112}, {"run-duration", 3}}},
      {{"gap_CLY-CPU.csv"}, {{"p0-peak-power", 130.3}, {"run-duration", 304}}},
      {{"appended_CLY-CPU.csv"}, {{"p0-peak-power", 105}, {"p1-peak-power", 106}}},
      {{"nan_CLY-CPU.csv"}, {{"p0-peak-power", 102}, {"p0-mean-power", 101.5}}},
  };
  for (const FixtureCase& fixture : cases) {
    // Names each failure after the case's first file, since all cases share this one loop.
    SCOPED_TRACE(fixture.files.front());
    const std::string html = Report(fixture.files);
    for (const Expected& expected : fixture.figures) {
      const std::optional<double> value = ReportValue(html, expected.id);
      // A missing id ends the test here rather than dereferencing an empty optional.
      ASSERT_TRUE(value) << expected.id;
      EXPECT_NEAR(*value, expected.value, 1e-3) << expected.id;
    }
  }
}

TEST_F(RunReportTest, RedFiguresMakeTheVerdict) {
  // A thermal-status second in the completed run; a DIMM at 88 degrees in the level-1 log.
  for (const char* name : {"completed_CLY-CPU.csv", "level1_CLY-MEM.csv"}) {
    const std::string html = Report({name});
    EXPECT_NE(html.find("data-value=\"attention\""), std::string::npos) << name;
  }
  // The gap log holds no red figure, so its verdict is pass.
  EXPECT_NE(Report({"gap_CLY-CPU.csv"}).find("data-value=\"pass\""), std::string::npos);
}

TEST_F(RunReportTest, LiveFactsAddThePowerLimitAndTheLostWorkloads) {
  RunFacts facts;
  facts.live = true;
  facts.processor = "Test processor";
  facts.packages = 2;
  facts.powerLimits = {{0, 135.0}, {1, 200.0}};
  facts.workloadsLost = 2;
  facts.ending = kRunCompleted;
  const std::string html = Report({"completed_CLY-CPU.csv"}, facts);
  // 150.5 and 140 W are above 135 W; nothing of package 1 is above 200 W.
  EXPECT_EQ(ReportValue(html, "p0-above-limit"), 2);
  // ReportValue yields an optional, so these compare an engaged value with the integer; an absent
  // figure would fail rather than read as 0.
  EXPECT_EQ(ReportValue(html, "p1-above-limit"), 0);
  EXPECT_EQ(ReportValue(html, "workloads-lost"), 2);
  EXPECT_NE(html.find("limit (PL1) 135 W"), std::string::npos);
  // From logs alone the limit is unknown and said to be.
  const std::string alone = Report({"gap_CLY-CPU.csv"});
  // With no live facts the figure is absent from the page entirely, not shown as 0.
  EXPECT_FALSE(ReportValue(alone, "p0-above-limit"));
  EXPECT_NE(ReportNotes(alone).find("power limit is not in the logs"), std::string::npos);
}

TEST_F(RunReportTest, OddLogsAreSaidOnThePage) {
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"cut_CLY-CPU.csv", "last row was cut short"},
      {"interrupted_CLY-CPU.csv", "holds 1 of the 2 rows"},
      {"gap_CLY-CPU.csv", "Gap in time: no rows for 0:04:59 from 2026-12-14 10:00:03"},
      {"appended_CLY-CPU.csv", "header appears again on line 4"},
      {"appended_CLY-CPU.csv", "each second holds 2 package rows"},
      {"appended_CLY-CPU.csv", "left out: FAN(RPM)"},
      {"nan_CLY-CPU.csv", "1 row could not be read and is left out (the first on line 3)"},
  };
  // Each pair is checked on its own page, so a log such as the appended one can be required to
  // carry several notes.
  for (const auto& [name, note] : cases) {
    const std::string notes = ReportNotes(Report({name}));
    EXPECT_NE(notes.find(note), std::string::npos) << name << ": " << notes;
  }
  // A well-formed log must produce no "left out" note, which keeps the note from being printed
  // unconditionally.
  EXPECT_EQ(ReportNotes(Report({"completed_CLY-CPU.csv"})).find("left out"), std::string::npos);
}

TEST_F(RunReportTest, EveryPlotHoldsItsPoints) {
  const std::string html = Report({"completed_CLY-CPU.csv", "completed_CLY-MEM.csv"});
  for (const char* id : {"plot-p0-power", "plot-p0-temperature", "plot-p0-frequency",
                         "plot-p0-usage", "plot-p1-power", "plot-memory"}) {
    // Each figure's text runs from its opening tag to the next closing tag; if none follows, npos
    // minus at makes substr take the rest of the page.
    const size_t at = html.find(std::string("<figure id=\"") + id + "\">");
    ASSERT_NE(at, std::string::npos) << id;
    const std::string figure = html.substr(at, html.find("</figure>", at) - at);
    EXPECT_NE(figure.find("<svg"), std::string::npos) << id;
    EXPECT_NE(figure.find("<path"), std::string::npos) << id;
  }
  // Offline: nothing is fetched.
  EXPECT_EQ(html.find("<script"), std::string::npos);
  // The first "http" in the page must be where the SVG namespace begins; when neither appears,
  // both finds give npos and the check still holds.
  EXPECT_EQ(html.find("http"), html.find("http://www.w3.org"));
}

TEST_F(RunReportTest, BadInputWritesNothing) {
  const std::vector<std::pair<std::vector<std::string>, std::string>> cases = {
      {{"missing_CLY-CPU.csv"}, "No such file or directory"},
      {{"datalog_CLY-CPU.csv"}, "not a CPU or memory log"},
      {{"headeronly_CLY-MEM.csv"}, "holds no rows"},
      {{"completed_CLY-CPU.csv", "gap_CLY-CPU.csv"}, "a second CPU log"},
      {{"completed_CLY-CPU.csv", "datalog_CLY-CPU.csv"}, "not a CPU or memory log"},
  };
  for (const auto& [names, reason] : cases) {
    // Every case reuses one output path; this works only because a failing call leaves no file
    // behind, which the loop also checks.
    ReportRequest request{.files = {}, .output = (folder_ / "report.html").string(), .facts = {}};
    for (const std::string& name : names) request.files.push_back(Fixture(name));
    std::string written;
    std::string error;
    EXPECT_FALSE(WriteRunReport(request, written, error)) << names.back();
    EXPECT_NE(error.find(reason), std::string::npos) << error;
    EXPECT_FALSE(fs::exists(request.output)) << names.back();
  }
  // An empty file, and a report that would overwrite a file.
  std::ofstream(folder_ / "empty.csv").close();
  // An empty output asks for a derived name, but the empty input must fail before any page is
  // named or written.
  ReportRequest empty{.files = {(folder_ / "empty.csv").string()}, .output = {}, .facts = {}};
  std::string written;
  std::string error;
  EXPECT_FALSE(WriteRunReport(empty, written, error));
  EXPECT_NE(error.find("empty"), std::string::npos) << error;
  // A file already at the output path must make the call fail and keep its content unchanged.
  std::ofstream(folder_ / "report.html") << "kept";
  ReportRequest existing{.files = {Fixture("gap_CLY-CPU.csv")},
                         .output = (folder_ / "report.html").string(),
                         .facts = {}};
  EXPECT_FALSE(WriteRunReport(existing, written, error));
  EXPECT_EQ(test::ReadWholeFile(folder_ / "report.html"), "kept");
}

// The logs are copied into the scratch folder so the derived page lands there and not in the
// source tree.
TEST_F(RunReportTest, ThePageLiesBesideTheLogsUnderTheirCommonPrefix) {
  for (const char* name : {"completed_CLY-CPU.csv", "completed_CLY-MEM.csv"}) {
    fs::copy_file(Fixture(name), folder_ / name);
  }
  ReportRequest request{.files = {(folder_ / "completed_CLY-MEM.csv").string(),
                                  (folder_ / "completed_CLY-CPU.csv").string()},
                        .output = {},
                        .facts = {}};
  std::string written;
  std::string error;
  ASSERT_TRUE(WriteRunReport(request, written, error)) << error;
  // The common prefix of the two names, "completed_CLY-", followed by "report.html", names the
  // page, whatever order the files were given in.
  EXPECT_EQ(written, (folder_ / "completed_CLY-report.html").string());
  EXPECT_TRUE(fs::exists(written));
}

}  // namespace
}  // namespace calyra
