// Tests of the tick publisher on the simulated server: the golden scrape, DIMM slots, the first
// tick, and agreement with the CSV log's rows of the same sample.
#include <gtest/gtest.h>
#include <prometheus/text_serializer.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <sstream>
#include <tuple>

#include "ScrapeValues.h"
#include "SimulatedServerFixture.h"
#include "app/ConsoleTool.h"
#include "cli/CsvLog.h"
#include "hardware/PackageTick.h"
#include "support/SourceTree.h"

namespace calyra {
namespace {

using test::FamilyNames;
using test::SeriesValue;
using test::SimulatedServerFixture;

// The version and platform used by every feed in these tests.
const BuildInfo kBuild{"1.3", "simulated"};

// Values replaced by "X": the lines keep the names, labels, HELP and TYPE.
std::string MaskedScrape(const std::vector<prometheus::MetricFamily>& families) {
  std::istringstream text(prometheus::TextSerializer().Serialize(families));
  std::string masked;
  for (std::string line; std::getline(text, line);) {
    // A line not starting with '#' keeps everything up to its last space and gets X as its value:
    // the line calyra_package_power_watts{package="0"} 87.5 becomes
    // calyra_package_power_watts{package="0"} X. A line with no space at all becomes just X.
    if (line.rfind('#', 0) != 0) line = line.substr(0, line.rfind(' ') + 1) + "X";
    masked += line + "\n";
  }
  return masked;
}

std::string ReadFile(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  // Reads the whole file as bytes; a file that cannot be opened gives an empty string, so the
  // comparison fails and prints the scrape.
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

TEST(TickPublisher, ScrapeOfTheSimulatedServerMatchesTheGoldenFile) {
  // Two packages, four cores and two threads each, matching the golden file's name.
  SimulatedServerFixture server({2, 4, 2});
  MetricsFeed feed(kBuild);
  TickPublisher publisher(server.Sources(), feed);
  // Two samples one simulated second apart, so rate series such as power have a value in the
  // scrape.
  publisher.SampleAndPublish(1700000000);
  server.clock.AdvanceSeconds(1);
  publisher.SampleAndPublish(1700000001);
  RunStatus run;
  run.running = true;
  run.testInfo = {{"cpu_test", "TDP"}, {"memory_test", "Read/Write"}};
  run.elapsedSeconds = 12;
  run.workloadsRunning = {{"corewl1", 16}, {"memwl", 2}};
  feed.PublishRun(run);

  const std::string scrape = MaskedScrape(feed.Collect());
  const std::filesystem::path golden = test::SourceTree() / "tests/data/metrics/scrape-2x4x2.txt";
  // On a mismatch the message prints the masked scrape, ready to replace the golden file when the
  // change is intended.
  EXPECT_EQ(scrape, ReadFile(golden))
      << "The masked scrape, to replace " << golden << " when the change is meant:\n"
      << scrape;
}

TEST(TickPublisher, TheFirstSampleOnlyPrimesTheRates) {
  SimulatedServerFixture server({1, 2, 2});
  MetricsFeed feed(kBuild);
  TickPublisher publisher(server.Sources(), feed);
  publisher.SampleAndPublish(1700000000);
  // After one sample the power series is absent, not zero.
  EXPECT_FALSE(SeriesValue(feed.Collect(), "calyra_package_power_watts", {{"package", "0"}}));
  server.clock.AdvanceSeconds(1);
  publisher.SampleAndPublish(1700000001);
  const auto families = feed.Collect();
  const double watts = *SeriesValue(families, "calyra_package_power_watts", {{"package", "0"}});
  // An idle package draws tens of watts; a rate measured from counter zero would be far off.
  EXPECT_GT(watts, 1);
  // The measured power must lie between 1 W and the package's first power limit.
  EXPECT_LT(watts, server.model.cpu(0).powerLimit1());
  EXPECT_EQ(SeriesValue(families, "calyra_tick_timestamp_seconds", {}), 1700000001);
}

// Two counters read a moment apart put a fully loaded or idle thread a hair outside 0 to 1.
TEST(TickPublisher, BusyRatiosStayWithinZeroAndOne) {
  // A single core with two threads, so the package has logical processors 0 and 1.
  SimulatedServerFixture server({1, 1, 2});
  MetricsFeed feed(kBuild);
  TickPublisher publisher(server.Sources(), feed);
  // Usage is given in percent, 100.0001 and -0.0001, and is read straight into the publisher
  // without sampling the simulated server.
  PackageMetrics cpu(2);
  cpu.threads[0].usage = 100.0001;
  cpu.threads[1].usage = -0.0001;
  publisher.Read(0, cpu, MemoryMetrics{});
  publisher.Publish(1700000000);
  const auto families = feed.Collect();
  // The served ratio is clamped: 100.0001 percent becomes exactly 1.0 and -0.0001 percent becomes
  // 0.0.
  EXPECT_EQ(SeriesValue(families, "calyra_thread_busy_ratio", {{"package", "0"}, {"thread", "0"}}),
            1.0);
  EXPECT_EQ(SeriesValue(families, "calyra_thread_busy_ratio", {{"package", "0"}, {"thread", "1"}}),
            0.0);
}

TEST(TickPublisher, OnlyPopulatedDimmSlotsHaveSeries) {
  // Each triple names one populated slot by controller, channel and DIMM, the order of the labels
  // checked below.
  SimulatedServerFixture server({2, 2, 1}, {{0, 0, 0}, {1, 2, 1}, {1, 3, 2}});
  MetricsFeed feed(kBuild);
  TickPublisher publisher(server.Sources(), feed);
  publisher.SampleAndPublish(1);
  server.clock.AdvanceSeconds(1);
  publisher.SampleAndPublish(2);
  const auto families = feed.Collect();
  const prometheus::MetricFamily* dimms =
      test::FindFamily(families, "calyra_dimm_temperature_celsius");
  ASSERT_NE(dimms, nullptr);
  // Three populated slots on each of two packages give 6 series, and no series for any empty slot.
  EXPECT_EQ(dimms->metric.size(), 6u) << "three slots on each of two packages";
  for (const char* package : {"0", "1"}) {
    for (const auto& [controller, channel, dimm] :
         {std::tuple{"0", "0", "0"}, std::tuple{"1", "2", "1"}, std::tuple{"1", "3", "2"}}) {
      const auto celsius = SeriesValue(
          families, "calyra_dimm_temperature_celsius",
          {{"package", package}, {"controller", controller}, {"channel", channel}, {"dimm", dimm}});
      ASSERT_TRUE(celsius) << package << " " << controller << "." << channel << "." << dimm;
      EXPECT_GT(*celsius, 20);
    }
  }

  // With no DIMMs at all, the DIMM temperature family is left out of the scrape entirely.
  SimulatedServerFixture empty({1, 2, 1}, {});
  MetricsFeed emptyFeed(kBuild);
  TickPublisher emptyPublisher(empty.Sources(), emptyFeed);
  emptyPublisher.SampleAndPublish(1);
  empty.clock.AdvanceSeconds(1);
  emptyPublisher.SampleAndPublish(2);
  const std::vector<std::string> names = FamilyNames(emptyFeed.Collect());
  EXPECT_EQ(std::count(names.begin(), names.end(), "calyra_dimm_temperature_celsius"), 0);
  // Memory power is still served without DIMM slots.
  EXPECT_EQ(std::count(names.begin(), names.end(), "calyra_dram_power_watts"), 1)
      << "memory power does not depend on the DIMM slots";
}

std::vector<std::string> Fields(const std::string& line) {
  std::vector<std::string> fields;
  std::istringstream in(line);
  for (std::string field; std::getline(in, field, ',');) fields.push_back(field);
  // getline drops a trailing empty field, so "a,b," would give only a and b; this adds the empty
  // third field back.
  if (!line.empty() && line.back() == ',') fields.emplace_back();
  return fields;
}

std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

// The same sample as the console log writes it and as the endpoint serves it: units differ
// (MHz and Hz, percent and ratio), values do not.
TEST(TickPublisher, AgreesWithTheCsvRowsOfTheSameSample) {
  SimulatedServerFixture server({2, 2, 2});
  // Loads some threads with an integer workload and others with a memory workload, so busy ratios
  // and memory power differ from idle.
  server.load->SetRange(0, 3, {LoadKind::kInteger, 0.9, 0});
  server.load->SetRange(4, 2, {LoadKind::kMemory, 0.8, 1});
  // The log records are created before the clock advances, so the samples below cover one
  // simulated second and give real rates.
  const ConsoleMachine machine = ConsoleMachineOf(server.model);
  LogRecords records = CreateLogRecords(machine);
  server.clock.AdvanceSeconds(1);
  MetricsFeed feed(kBuild);
  TickPublisher publisher(server.Sources(), feed);
  std::string cpuRows;
  std::string memRows;
  for (uint32_t p = 0; p < machine.size(); ++p) {
    // Each package is sampled once, and the same records are written as CSV rows and handed to the
    // publisher, so both describe one sample.
    SamplePackageTick(*machine[p].sampler, records[p].cpu);
    SampleMemoryTick(*machine[p].memoryInfo, records[p].memory, false);
    cpuRows += CpuRows(machine, p, records[p].cpu, kDetailedLogLevel, "T");
    memRows += MemRows(machine, p, records[p].memory, kDetailedLogLevel, "T");
    publisher.Read(p, records[p].cpu, records[p].memory);
  }
  publisher.Publish(2);
  const auto families = feed.Collect();
  // A missing series fails its expectation and returns -1, letting the remaining comparisons still
  // run.
  const auto value = [&](const char* name, const test::SeriesLabels& labels) {
    const auto found = SeriesValue(families, name, labels);
    EXPECT_TRUE(found) << name;
    return found.value_or(-1);
  };

  for (const std::string& line : Lines(cpuRows)) {
    const std::vector<std::string> f = Fields(line);
    // Every CPU row has 13 comma-separated fields; f[1] is the package.
    ASSERT_EQ(f.size(), 13u) << line;
    const std::string package = f[1];
    const test::SeriesLabels ofPackage = {{"package", package}};
    // A row with an empty core field is the package row; rows with a core are per-thread.
    if (f[2].empty()) {
      // The endpoint serves hertz and the CSV megahertz, so the value is divided by 1e6 and must
      // agree within 0.05 MHz.
      EXPECT_NEAR(value("calyra_package_uncore_frequency_hertz", ofPackage) / 1e6, std::stod(f[5]),
                  0.05);
      EXPECT_EQ(value("calyra_package_temperature_celsius", ofPackage), std::stod(f[7]));
      EXPECT_NEAR(value("calyra_package_voltage_volts", ofPackage), std::stod(f[9]), 0.0005);
      EXPECT_NEAR(value("calyra_package_power_watts", ofPackage), std::stod(f[10]), 0.05);
      EXPECT_GT(std::stod(f[10]), 1) << "a real rate, not the first sample";
      // The CSV keeps thermal status as one number; the three flag series are summed with weights
      // 1, 2 and 4 to rebuild it, so throttle and critical temperature together give 5.
      const double status =
          value("calyra_package_thermal_status",
                {{"package", package}, {"flag", "thermal_throttle"}}) +
          2 * value("calyra_package_thermal_status", {{"package", package}, {"flag", "prochot"}}) +
          4 * value("calyra_package_thermal_status",
                    {{"package", package}, {"flag", "critical_temperature"}});
      EXPECT_EQ(status, std::stod(f[11]));
      EXPECT_NEAR(value("calyra_package_thermal_margin_celsius", ofPackage), std::stod(f[12]),
                  0.0005);
      continue;
    }
    // Two threads per core: the package's logical processor 2 * core + thread.
    const std::string thread = std::to_string(2 * std::stoi(f[2]) + std::stoi(f[3]));
    const test::SeriesLabels ofThread = {{"package", package}, {"thread", thread}};
    EXPECT_NEAR(value("calyra_thread_frequency_hertz", ofThread) / 1e6, std::stod(f[4]), 0.05)
        << line;
    // The ratio times 100 must match the CSV's percent within 0.05.
    EXPECT_NEAR(value("calyra_thread_busy_ratio", ofThread) * 100, std::stod(f[6]), 0.05) << line;
    EXPECT_EQ(value("calyra_core_temperature_celsius", {{"package", package}, {"core", f[2]}}),
              std::stod(f[7]))
        << line;
  }
  // Thread 0 of package 0 is among the loaded threads, so its busy ratio exceeds one half.
  EXPECT_GT(value("calyra_thread_busy_ratio", {{"package", "0"}, {"thread", "0"}}), 0.5);

  std::multiset<double> csvDimms;
  for (const std::string& line : Lines(memRows)) {
    const std::vector<std::string> f = Fields(line);
    // A memory row with an empty field 3 is the package row, whose memory power is in field 6;
    // other rows are DIMM rows with the temperature in field 5.
    if (f[3].empty()) {
      EXPECT_NEAR(value("calyra_dram_power_watts", {{"package", f[1]}}), std::stod(f[6]), 0.05)
          << line;
    } else {
      csvDimms.insert(std::stod(f[5]));
    }
  }
  // The temperatures are compared as multisets, ignoring order and labels but keeping duplicates,
  // since the CSV rows do not carry the same labels as the series.
  std::multiset<double> servedDimms;
  for (const prometheus::ClientMetric& series :
       test::FindFamily(families, "calyra_dimm_temperature_celsius")->metric)
    servedDimms.insert(series.gauge.value);
  EXPECT_EQ(servedDimms, csvDimms);
}

}  // namespace
}  // namespace calyra
