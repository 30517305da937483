// Debian's Prometheus scraping a real console run, its stored series checked against the CSV log.
#include <gtest/gtest.h>

#include <cctype>
#include <csignal>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <tuple>
#include <vector>

#include "RunningProgram.h"
#include "support/HttpClient.h"
#include "support/ProgramRun.h"

namespace calyra {
namespace {

using test::RunningProgram;

const std::filesystem::path kPrometheus = "/usr/bin/prometheus";
// The run length goes to calyra as -t, and it also sets the wait for "Test Stopped" and the query
// window, both at run time plus 30 s.
constexpr int kRunSeconds = 15;
// Channels of memory controller 1 are numbered from 2 in the CSV log.
constexpr int kOtherControllerChannelBase = 2;

// Starts inverted so the first Add sets both ends. For example, Add(3) then Add(1) gives low 1 and
// high 3. A Range that never got a value keeps low above high.
struct Range {
  double low = 1e300;
  double high = -1e300;
  void Add(double value) {
    low = std::min(low, value);
    high = std::max(high, value);
  }
};

// Concatenates the data rows of every file in the folder whose name ends in _CLY-<kind>.csv,
// dropping each file's first line. Fields are split with getline on ',', so a trailing empty field
// is not kept: "a,b," gives two fields. That is why callers check the row size before indexing.
std::vector<std::vector<std::string>> CsvRows(const std::filesystem::path& folder,
                                              const std::string& kind) {
  std::vector<std::vector<std::string>> rows;
  for (const auto& entry : std::filesystem::directory_iterator(folder)) {
    if (!entry.path().filename().string().ends_with("_CLY-" + kind + ".csv")) continue;
    std::ifstream log(entry.path());
    std::string line;
    std::getline(log, line);  // the header
    while (std::getline(log, line)) {
      std::vector<std::string> fields;
      std::stringstream row(line);
      for (std::string field; std::getline(row, field, ',');) fields.push_back(field);
      rows.push_back(fields);
    }
  }
  return rows;
}

// One instant-query result per series: its labels as written in the answer, and its value.
std::vector<std::pair<std::string, double>> Query(uint16_t port, const std::string& query) {
  // Percent-encodes every byte except letters, digits and '_' as two uppercase hex digits. For
  // example, '[' becomes %5B. The 4-byte buffer holds the three characters and the terminating
  // NUL.
  std::string encoded;
  for (const char c : query) {
    if (std::isalnum(static_cast<unsigned char>(c)) || c == '_') {
      encoded += c;
    } else {
      char escape[4];
      std::snprintf(escape, sizeof(escape), "%%%02X", static_cast<unsigned char>(c));
      encoded += escape;
    }
  }
  const std::string body = test::Request(port, "GET", "/api/v1/query?query=" + encoded).body;
  std::vector<std::pair<std::string, double>> results;
  // Captures each result's label object and the value string from Prometheus's [timestamp,
  // "value"] pair. The label group stops at the first '}', so it only matches label sets without
  // braces.
  static const std::regex kResult(R"re("metric":\{([^}]*)\},"value":\[[0-9.]+,"([^"]+)"\])re");
  for (auto it = std::sregex_iterator(body.begin(), body.end(), kResult);
       it != std::sregex_iterator(); ++it) {
    results.emplace_back((*it)[1].str(), std::stod((*it)[2].str()));
  }
  return results;
}

// Gives an empty string when the label is absent, so such series share the "" key in ByLabel.
std::string Label(const std::string& labels, const std::string& name) {
  const std::regex pattern("\"" + name + "\":\"([^\"]*)\"");
  std::smatch match;
  return std::regex_search(labels, match, pattern) ? match[1].str() : "";
}

// Keys each value by one label. A later result with the same label value overwrites the earlier
// one.
std::map<std::string, double> ByLabel(const std::vector<std::pair<std::string, double>>& results,
                                      const std::string& name) {
  std::map<std::string, double> values;
  for (const auto& [labels, value] : results) values[Label(labels, name)] = value;
  return values;
}

TEST(PrometheusEndToEnd, ScrapesAConsoleRunWhoseSeriesAgreeWithItsCsvLog) {
  if (!std::filesystem::exists(kPrometheus)) GTEST_SKIP() << "needs Debian's prometheus";
  const std::filesystem::path folder =
      std::filesystem::temp_directory_path() / "calyra-prometheus-test";
  std::filesystem::remove_all(folder);
  std::filesystem::create_directories(folder / "logs");
  const uint16_t calyraPort = test::FreeLoopbackPort();
  const uint16_t prometheusPort = test::FreeLoopbackPort();
  // Scrapes calyra's metrics port every second, so a 15 s run yields about 15 samples per series.
  std::ofstream(folder / "prometheus.yml")
      << "global:\n  scrape_interval: 1s\n  scrape_timeout: 1s\n"
      << "scrape_configs:\n  - job_name: calyra\n    static_configs:\n"
      << "      - targets: ['127.0.0.1:" << calyraPort << "']\n";

  RunningProgram prometheus(
      kPrometheus,
      {"--config.file=" + (folder / "prometheus.yml").string(),
       "--storage.tsdb.path=" + (folder / "tsdb").string(),
       "--web.listen-address=127.0.0.1:" + std::to_string(prometheusPort), "--log.level=warn"},
      {});
  ASSERT_TRUE(prometheus.Started());
  RunningProgram calyra(
      test::BinaryDirectory() + "/calyra",
      {"-c", "-ct", "1", "-mt", "1", "-loglvl", "2", "-t", std::to_string(kRunSeconds), "-log",
       (folder / "logs/").string(), "-metrics", std::to_string(calyraPort)},
      {{"CALYRA_PLATFORM", "simulated"}, {"CALYRA_SIM_SHAPE", "2x4x2"}});
  ASSERT_TRUE(calyra.Started());
  // Waiting for "Test Stopped" before Wait keeps a stalled run from blocking forever: after run
  // time plus 30 s the assertion fails instead.
  ASSERT_TRUE(calyra.WaitForOutput("Test Stopped", std::chrono::seconds(kRunSeconds + 30)))
      << calyra.Output();
  EXPECT_EQ(calyra.Wait(), 0) << calyra.Output();
  // The last scrapes of the run reach the storage within a scrape interval.
  std::this_thread::sleep_for(std::chrono::seconds(2));

  // Wide enough to cover the whole run and its margin. With kRunSeconds 15 it reads "[45s]".
  const std::string window = "[" + std::to_string(kRunSeconds + 30) + "s]";
  const auto count =
      ByLabel(Query(prometheusPort, "count_over_time(calyra_package_power_watts" + window + ")"),
              "package");
  const auto low = ByLabel(
      Query(prometheusPort, "min_over_time(calyra_package_power_watts" + window + ")"), "package");
  const auto high = ByLabel(
      Query(prometheusPort, "max_over_time(calyra_package_power_watts" + window + ")"), "package");
  std::map<std::string, Range> logged;
  for (const auto& row : CsvRows(folder / "logs", "CPU")) {
    // Package rows leave CORE empty.
    if (row.size() > 10 && row[2].empty()) logged[row[1]].Add(std::stod(row[10]));
  }
  // The 2x4x2 shape must yield two packages, and Prometheus must report the same number.
  ASSERT_EQ(logged.size(), 2u);
  ASSERT_EQ(count.size(), logged.size()) << "the same packages";
  for (const auto& [package, range] : logged) {
    SCOPED_TRACE("package " + package);
    // 12 of the 15 logged seconds leaves room for scrapes missed at start and end.
    EXPECT_GE(count.at(package), 12.0) << "a sample a second for most of the logged seconds";
    // The CSV rounds to 0.1 W.
    EXPECT_GE(low.at(package), range.low - 0.05);
    EXPECT_LE(high.at(package), range.high + 0.05);
  }

  std::map<std::string, Range> dimms;
  for (const auto& row : CsvRows(folder / "logs", "MEM")) {
    // DIMM rows name their channel and slot.
    if (row.size() > 5 && !row[3].empty()) {
      // Keys a DIMM by package, channel and slot from columns 1, 3 and 4, with the reading in
      // column 5.
      dimms[row[1] + "/" + row[3] + "/" + row[4]].Add(std::stod(row[5]));
    }
  }
  const auto dimmLow =
      Query(prometheusPort, "min_over_time(calyra_dimm_temperature_celsius" + window + ")");
  const auto dimmHigh =
      Query(prometheusPort, "max_over_time(calyra_dimm_temperature_celsius" + window + ")");
  // Maps served labels onto the CSV's channel numbering: channel plus 2 times controller. For
  // example, controller 1, channel 0 becomes channel 2.
  const auto key = [](const std::string& labels) {
    const int channel = std::stoi(Label(labels, "channel")) +
                        kOtherControllerChannelBase * std::stoi(Label(labels, "controller"));
    return Label(labels, "package") + "/" + std::to_string(channel) + "/" + Label(labels, "dimm");
  };
  std::map<std::string, Range> served;
  for (const auto& [labels, value] : dimmLow) served[key(labels)].low = value;
  for (const auto& [labels, value] : dimmHigh) served[key(labels)].high = value;
  std::set<std::string> servedSlots;
  std::set<std::string> loggedSlots;
  for (const auto& [slot, range] : served) servedSlots.insert(slot);
  for (const auto& [slot, range] : dimms) loggedSlots.insert(slot);
  // Only slots present in both sources are range-checked here. A slot missing from either side
  // fails the set comparison below instead.
  for (const auto& [slot, range] : served) {
    if (!dimms.contains(slot)) continue;
    SCOPED_TRACE("DIMM " + slot);
    EXPECT_GE(range.low, dimms[slot].low);
    EXPECT_LE(range.high, dimms[slot].high);
  }
  EXPECT_FALSE(loggedSlots.empty());
  EXPECT_EQ(servedSlots, loggedSlots) << "the same DIMM slots";

  const auto workloads = ByLabel(
      Query(prometheusPort, "max_over_time(calyra_workloads_running" + window + ")"), "kind");
  // Exact map equality, so any extra or missing workload kind fails as well as a wrong maximum.
  const std::map<std::string, double> expected = {
      {"corewl1", 16.0}, {"corewl2", 0.0}, {"memwl", 8.0}};
  EXPECT_EQ(workloads, expected);

  // Prometheus is stopped and reaped first so its storage is no longer being written when the
  // folder is removed.
  prometheus.Signal(SIGTERM);
  prometheus.Wait();
  std::filesystem::remove_all(folder);
}

}  // namespace
}  // namespace calyra
