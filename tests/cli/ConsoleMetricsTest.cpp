// The console run's ticks and run state as the metrics endpoint serves them.
#include <gtest/gtest.h>
#include <prometheus/text_serializer.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <thread>

#include "RunFixture.h"
#include "metrics/MetricsFeed.h"
#include "support/HttpClient.h"

namespace calyra::test {
namespace {

using std::chrono::milliseconds;

std::string Scrape(const MetricsFeed& feed) {
  return prometheus::TextSerializer().Serialize(feed.Collect());
}

const std::string kPackagePower = R"(calyra_package_power_watts{package="0"})";
const std::string kTickStamp = "calyra_tick_timestamp_seconds";

// A console run whose clock holds at its first second until the feed has served a tick, so the
// run's own pauses, which pass at once, cannot end it before the endpoint has anything. The
// simulated server's clock follows real time meanwhile, so its rates are measured over time.
struct MetricsRun : RunFixture {
  MetricsRun() {
    metrics = &feed;
    settings.runTimeSec = 2;
    onPause = [this](size_t) {
      if (pauses.back() != 1000 || served) return;
      for (int waited = 0; waited < 50 && !served; ++waited) {
        std::this_thread::sleep_for(milliseconds(100));
        simulated.clock.AdvanceMicroseconds(100'000);
        served = ScrapeValue(Scrape(feed), kTickStamp).has_value();
      }
    };
  }

  MetricsFeed feed{BuildInfo{.version = "1.3", .platform = "simulated"}};
  bool served = false;
};

TEST(ConsoleMetricsFeed, WithoutALogTheRunSamplesForTheEndpointAndStopsWithTheShutdown) {
  MetricsRun f;
  auto session = f.Session();
  RunCommandLine(*session);
  ASSERT_TRUE(f.served) << "no tick within 5 s";

  const std::string after = Scrape(f.feed);
  EXPECT_GT(ScrapeValue(after, kPackagePower).value_or(0.0), 0.0) << after;
  EXPECT_EQ(ScrapeValue(after, "calyra_test_running"), 0.0) << "the shutdown said so";
  EXPECT_EQ(ScrapeValue(after, R"(calyra_test_info{cpu_test="TDP",memory_test="None"})"), 1.0)
      << after;
  const std::optional<double> lastTick = ScrapeValue(after, kTickStamp);
  std::this_thread::sleep_for(milliseconds(1500));
  EXPECT_EQ(ScrapeValue(Scrape(f.feed), kTickStamp), lastTick) << "a tick after the shutdown";
}

// The gauge used to read 0 through the launches and the pauses after them, for ten seconds of a
// large machine's start, while its workloads already ran.
TEST(ConsoleMetricsFeed, TheWorkloadsGaugeCountsWorkloadsAsTheyStart) {
  RunFixture f({1, 2, 2});
  MetricsFeed feed{BuildInfo{.version = "1.3", .platform = "simulated"}};
  f.metrics = &feed;
  f.listLaunches = true;
  f.settings.runTimeSec = 1;
  const std::string gauge = R"(calyra_workloads_running{kind="corewl1"})";
  std::optional<double> seenDuringThePause;
  // The first pause is the run's wait after the CPU test's start: the launches go on meanwhile.
  f.onPause = [&](size_t pauses) {
    if (pauses != 1) return;
    for (int waited = 0; waited < 50 && f.Launches().size() < 4; ++waited) {
      std::this_thread::sleep_for(milliseconds(100));
    }
    for (int waited = 0; waited < 10 && seenDuringThePause != 4.0; ++waited) {
      std::this_thread::sleep_for(milliseconds(100));
      seenDuringThePause = ScrapeValue(Scrape(feed), gauge);
    }
  };
  auto session = f.Session();
  RunCommandLine(*session);
  ASSERT_EQ(f.Launches().size(), 4u);
  EXPECT_EQ(seenDuringThePause, 4.0) << "within a second of the last start";
}

// The last package-0 row's POWER(W) of a CPU log.
std::optional<double> LastPackagePower(const std::filesystem::path& folder) {
  std::optional<double> power;
  for (const auto& entry : std::filesystem::directory_iterator(folder)) {
    if (entry.path().filename().string().find("_CLY-CPU") == std::string::npos) continue;
    std::ifstream log(entry.path());
    std::string line;
    while (std::getline(log, line)) {
      std::vector<std::string> fields;
      std::stringstream row(line);
      for (std::string field; std::getline(row, field, ',');) fields.push_back(field);
      if (fields.size() > 10 && fields[1] == "0" && fields[2].empty()) {
        power = std::stod(fields[10]);
      }
    }
  }
  return power;
}

TEST(ConsoleMetricsFeed, WithALogTheEndpointServesTheTickOfTheLastRowsWritten) {
  MetricsRun f;
  const auto folder = std::filesystem::temp_directory_path() / "calyra-metrics-log-test";
  std::filesystem::remove_all(folder);
  std::filesystem::create_directories(folder);
  f.settings.logPath = (folder / "").string();
  auto session = f.Session();
  RunCommandLine(*session);
  ASSERT_TRUE(f.served) << "no tick within 5 s";

  const std::optional<double> logged = LastPackagePower(folder);
  ASSERT_TRUE(logged.has_value()) << "no package row in the CPU log";
  const std::optional<double> served = ScrapeValue(Scrape(f.feed), kPackagePower);
  ASSERT_TRUE(served.has_value());
  EXPECT_NEAR(*served, *logged, 0.05) << "the CSV rounds to 0.1 W";
  std::filesystem::remove_all(folder);
}

}  // namespace
}  // namespace calyra::test
