// Tests of the test settings' defaults, run time and list entries.
#include "orchestration/TestConfiguration.h"

#include <gtest/gtest.h>

namespace calyra {
namespace {

TEST(TestConfiguration, FreshConfigurationSelectsEverythingAtFullPower) {
  TestConfiguration config;
  // The list gives a core count for each package, so {4, 0} makes two packages, and the second has
  // no cores.
  config.initPackages({4, 0});
  ASSERT_EQ(config.packages.size(), 2u);
  const PackageTestSelection& first = config.packages[0];
  EXPECT_EQ(first.package, 0);
  EXPECT_EQ(first.cpuSelected, 1);
  EXPECT_EQ(first.memSelected, 1);
  EXPECT_EQ(first.corePowerLevel, 100u);
  EXPECT_EQ(first.memPowerLevel, 100u);
  ASSERT_EQ(first.cores.size(), 4u);
  EXPECT_EQ(first.cores[3].core, 3u);
  EXPECT_EQ(first.cores[3].cpuSelected, 1);
  EXPECT_EQ(first.cores[3].memSelected, 1);
  // A package without cores is still selected.
  EXPECT_TRUE(config.packages[1].cores.empty());
  EXPECT_EQ(config.packages[1].package, 1);
  EXPECT_EQ(config.packages[1].cpuSelected, 1);
  // A fresh configuration runs the TDP test and loops until stopped.
  EXPECT_EQ(config.cpuTest, static_cast<int32_t>(cpu_test::kTdp));
  EXPECT_EQ(config.loopUntilStopped, 1);

  // The packages are replaced, not appended, so one package remains.
  config.initPackages({2});
  EXPECT_EQ(config.packages.size(), 1u) << "a second call starts over";
}

TEST(TestConfiguration, RunSecondsFromDaysHoursMinutesUnlessLooping) {
  TestConfiguration config;
  config.runDays = 1;
  config.runHours = 2;
  config.runMinutes = 3;
  // While loopUntilStopped is 1 there is no run time, so the result is 0.
  EXPECT_EQ(config.runSeconds(), 0);
  config.loopUntilStopped = 0;
  // 1 day, 2 hours and 3 minutes: 86400 + 7200 + 180 = 93780.
  EXPECT_EQ(config.runSeconds(), 93780);
}

TEST(TestConfiguration, ListEntriesStoreAndSelectValues) {
  TestConfiguration config;
  // List entry 6 stores a 70 % read and 30 % write share, and reading the entry back from those
  // shares gives 6 again.
  ApplyReadWriteRatio(config, 6);
  EXPECT_EQ(config.memReadPercent, 70);
  EXPECT_EQ(config.memWritePercent, 30);
  EXPECT_EQ(ReadWriteRatioEntry(config), 6);
  ApplyReadWriteRatio(config, -1);
  EXPECT_EQ(config.memReadPercent, 70) << "no selection leaves the shares unchanged";
  EXPECT_EQ(config.memWritePercent, 30);
  // Shares that match no list entry map back to entry 0.
  for (int32_t read : {0, 15, 95, 100}) {
    config.memReadPercent = read;
    EXPECT_EQ(ReadWriteRatioEntry(config), 0) << read;
  }

  ApplyBlockSize(config, 6);
  EXPECT_EQ(config.memBlockSizeMB, 1024);
  EXPECT_EQ(BlockSizeEntry(config), 6);
  config.memUserBlockSizeMB = 300;
  // Entry 7 takes the user's own size from memUserBlockSizeMB instead of a fixed one.
  ApplyBlockSize(config, 7);
  EXPECT_EQ(config.memBlockSizeMB, 300);
  EXPECT_EQ(BlockSizeEntry(config), 7);
  ApplyBlockSize(config, -1);
  EXPECT_EQ(config.memBlockSizeMB, 16) << "no selection stores the first entry";

  // Power-level entry 3 stands for 70 % both ways. 95 % has no entry, so it maps to 0.
  EXPECT_EQ(PowerLevelOfEntry(3), 70u);
  EXPECT_EQ(PowerLevelEntry(70), 3);
  EXPECT_EQ(PowerLevelEntry(95), 0);
  EXPECT_STREQ(kPowerLevelNames[1], " 90 %");
}

TEST(CommandLineSettings, ResetGivesDefaultsWithAllOnesMasksPerPackage) {
  CommandLineSettings settings;
  settings.cpuTest = 4;
  settings.logPath = "/tmp/x/";
  // Reset(3) discards the earlier changes and gives an all-ones thread mask to each of the three
  // packages.
  settings.Reset(3);
  EXPECT_EQ(settings.cpuTest, cpu_test::kTdp);
  EXPECT_TRUE(settings.logPath.empty());
  EXPECT_EQ(settings.cpuPackageMask, ~uint64_t{0});
  EXPECT_EQ(settings.cpuThreadMasks, std::vector<uint64_t>(3, ~uint64_t{0}));
  EXPECT_EQ(settings.memCoreMasks.size(), 3u);
  EXPECT_EQ(settings.logLevel, 1u);
  EXPECT_EQ(settings.memDataType, 2u);
}

}  // namespace
}  // namespace calyra
