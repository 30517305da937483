// Tests of the metrics feed: energy counters across the 32-bit wrap, families without series,
// and the tick buffers it swaps with the sampling thread.
#include <gtest/gtest.h>

#include <algorithm>

#include "ScrapeValues.h"
#include "metrics/MetricsFeed.h"

namespace calyra {
namespace {

using test::FamilyNames;
using test::SeriesValue;

TickSnapshot OnePackage(uint64_t energyRaw, uint64_t dramEnergyRaw, bool hasDram = true) {
  TickSnapshot tick;
  PackageSnapshot& package = tick.packages.emplace_back();
  package.energyRaw = energyRaw;
  package.energyUnitsPerJoule = 4;
  package.hasDram = hasDram;
  package.dramEnergyRaw = dramEnergyRaw;
  package.dramEnergyUnitsPerJoule = 8;
  return tick;
}

TEST(MetricsFeed, EnergyCountersWidenAcrossTheWrapAndNeverGoBack) {
  struct Reading {
    uint64_t packageRaw;
    uint64_t dramRaw;
    double packageJoules;  // 4 counts per joule
    double dramJoules;     // 8 counts per joule
  };
  constexpr double kLapLess64 = (4294967296.0 - 64) / 8;
  const Reading readings[] = {
      {0xFFFFFFF0, 0x10, 0, 0},                               // both start at the first count
      {0xFFFFFFF8, 0x50, 2, 8},                               // 8 and 64 counts
      {0x00000004, 0x50, 5, 8},                               // wraps: 12 counts; memory idle
      {0x00000004, 0x10, 5, 8 + kLapLess64},                 // a lower count is a wrap too
      {0x100000008, 0x50, 6, 8 + kLapLess64 + 8},            // bits above 32 are no count
  };
  MetricsFeed feed({"1.3", "simulated"});
  double lastPackage = -1;
  double lastDram = -1;
  for (const Reading& r : readings) {
    TickSnapshot tick = OnePackage(r.packageRaw, r.dramRaw);
    feed.PublishTick(tick);
    const auto families = feed.Collect();
    const double package = *SeriesValue(families, "calyra_package_energy_joules_total", {{"package", "0"}});
    const double dram = *SeriesValue(families, "calyra_dram_energy_joules_total", {{"package", "0"}});
    EXPECT_DOUBLE_EQ(package, r.packageJoules) << std::hex << r.packageRaw;
    EXPECT_DOUBLE_EQ(dram, r.dramJoules) << std::hex << r.dramRaw;
    EXPECT_GE(package, lastPackage);
    EXPECT_GE(dram, lastDram);
    lastPackage = package;
    lastDram = dram;
  }
}

TEST(MetricsFeed, FamiliesWithoutSeriesAreLeftOut) {
  MetricsFeed feed({"1.3", "simulated"});
  // Before the first tick and run: only the run's defaults and the build.
  EXPECT_EQ(FamilyNames(feed.Collect()),
            (std::vector<std::string>{"calyra_test_running", "calyra_test_elapsed_seconds",
                                      "calyra_workloads_lost_total", "calyra_build_info"}));
  EXPECT_EQ(SeriesValue(feed.Collect(), "calyra_build_info", {{"version", "1.3"}, {"platform", "simulated"}}),
            1);

  // A package without memory power or DIMMs, and a run with its settings and workloads.
  TickSnapshot tick = OnePackage(0, 0, false);
  tick.packages[0].cores.resize(2);
  feed.PublishTick(tick);
  RunStatus run;
  run.running = true;
  run.testInfo = {{"cpu_test", "TDP"}, {"memory_test", "Read/Write"}};
  run.workloadsRunning = {{"corewl1", 16}, {"memwl", 2}};
  run.workloadsLost = 3;
  feed.PublishRun(run);
  const auto families = feed.Collect();
  const std::vector<std::string> names = FamilyNames(families);
  for (const char* absent : {"calyra_dram_power_watts", "calyra_dram_energy_joules_total",
                             "calyra_dimm_temperature_celsius", "calyra_thread_frequency_hertz"})
    EXPECT_EQ(std::count(names.begin(), names.end(), absent), 0) << absent;
  EXPECT_EQ(SeriesValue(families, "calyra_core_temperature_celsius", {{"package", "0"}, {"core", "1"}}), 0);
  EXPECT_EQ(SeriesValue(families, "calyra_test_info", {{"cpu_test", "TDP"}, {"memory_test", "Read/Write"}}), 1);
  EXPECT_EQ(SeriesValue(families, "calyra_workloads_running", {{"kind", "memwl"}}), 2);
  EXPECT_EQ(SeriesValue(families, "calyra_workloads_lost_total", {}), 3);
  EXPECT_EQ(SeriesValue(families, "calyra_test_running", {}), 1);
}

TEST(MetricsFeed, PublishingHandsThePreviousTickBack) {
  MetricsFeed feed({"1.3", "simulated"});
  TickSnapshot first = OnePackage(0, 0);
  first.unixSeconds = 100;
  feed.PublishTick(first);
  EXPECT_TRUE(first.packages.empty()) << "the feed's empty start buffer";

  TickSnapshot second = OnePackage(0, 0);
  second.unixSeconds = 101;
  feed.PublishTick(second);
  EXPECT_EQ(second.unixSeconds, 100) << "the caller refills the buffer it published before";
  EXPECT_EQ(SeriesValue(feed.Collect(), "calyra_tick_timestamp_seconds", {}), 101);
}

}  // namespace
}  // namespace calyra
