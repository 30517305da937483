// Tests of the memory test launcher's command lines, selections and failures.
#include "orchestration/MemoryTestRunner.h"

#include <gtest/gtest.h>

#include "RunnerFixture.h"

namespace calyra {
namespace {

using test::RunnerFixture;

TEST(MemoryTestRunner, WindowedWriteTestAtNinetyPercent) {
  // The shape is 2 packages x 4 cores x 2 threads, giving eight launches, one per core, each
  // naming both of its threads.
  RunnerFixture f({2, 4, 2});
  for (auto& package : f.config.packages) package.memPowerLevel = 90;
  EXPECT_EQ(StartMemWorkloads(mem_test::kWrite, f.config, f.Context()), kLaunchStarted);
  ASSERT_EQ(f.launches.size(), 8u);
  // Launch 5 is package 1's second core. Its masks are processor numbers: 8 per package plus 2 per
  // core plus the thread, so 8 + 2 + 0 = 10 and 11.
  EXPECT_EQ(f.launches[5].commandLine,
            "memwl.exe ZXQ_KORA_CLY -cpu 1 -core 1 -smt 1 -grp0 0 -msk0 10 -grp1 0 -msk1 11 "
            "-extreme 0 -bw 0 -bwint 5 -memsz 64 -time 0 -delay 50 -stride 64 -d2 -wb  ");
  // The write test logs as #3 with a read/write split of 0/100.
  EXPECT_EQ(f.log.lines[5].text,
            "Starting MEM Test #3... cpu:1, core:1, smt:1, pwrLevel:90%, data:2, stride:64, "
            "size:64, rd/wr:0/100, ver:1\n");
  EXPECT_EQ(f.launches[5].core, 1u);
  // Windowed launches log their output, redirect it and show it; the command-line path clears all
  // three.
  EXPECT_TRUE(f.launches[5].toLog && f.launches[5].redirect && f.launches[5].output);
}

TEST(MemoryTestRunner, WindowedReadWriteCarriesTheRatioAndSkipsDeselectedCores) {
  RunnerFixture f({1, 3, 2});
  // The ratio set here comes out as -rp 40 -wp 60 on the command line and rd/wr:40/60 in the log.
  ApplyReadWriteRatio(f.config, 3);
  f.config.memDataPattern = 7;
  f.config.memBandwidthDisplay = 1;
  f.config.packages[0].memPowerLevel = 60;
  // Core 1 of the only package is deselected, so launches go to cores 0 and 2, with masks 0/1 and
  // 4/5 at 2 processors per core.
  f.config.packages[0].cores[1].memSelected = 0;
  EXPECT_EQ(StartMemWorkloads(mem_test::kReadWrite, f.config, f.Context()), kLaunchStarted);
  // Bandwidth display 1 shows as -bw 1; with data pattern 7 no data flag appears between -stride
  // 64 and -rw, hence the double blank.
  EXPECT_EQ(
      f.CommandLines(),
      (std::vector<std::string>{
          "memwl.exe ZXQ_KORA_CLY -cpu 0 -core 0 -smt 1 -grp0 0 -msk0 0 -grp1 0 -msk1 1 "
          "-extreme 0 -bw 1 -bwint 5 -memsz 64 -time 0 -delay 120 -stride 64  -rw -rp 40 -wp 60",
          "memwl.exe ZXQ_KORA_CLY -cpu 0 -core 2 -smt 1 -grp0 0 -msk0 4 -grp1 0 -msk1 5 "
          "-extreme 0 -bw 1 -bwint 5 -memsz 64 -time 0 -delay 120 -stride 64  -rw -rp 40 -wp 60"}));
  EXPECT_NE(f.log.lines[0].text.find("rd/wr:40/60, ver:1\n"), std::string::npos);
}

TEST(MemoryTestRunner, ExtendedTestStartsOneWorkloadWithoutDelay) {
  RunnerFixture f({3, 2, 2});
  f.config.memExtendedTest = 1;
  // Package 0 is deselected, so the single extended workload goes to package 1, core 0.
  f.config.packages[0].memSelected = 0;
  for (auto& package : f.config.packages) package.memPowerLevel = 50;
  EXPECT_EQ(StartMemWorkloads(mem_test::kRead, f.config, f.Context()), kLaunchStarted);
  ASSERT_EQ(f.launches.size(), 1u);
  EXPECT_EQ(f.launches[0].cpu, 1u);
  EXPECT_NE(f.launches[0].commandLine.find("-extreme 1 "), std::string::npos);
  // The extended test starts without a delay even at a 50% power level, and logs ver:2 instead of
  // ver:1.
  EXPECT_NE(f.launches[0].commandLine.find("-delay 0 "), std::string::npos);
  EXPECT_NE(f.log.lines[0].text.find("#2... cpu:1, core:0"), std::string::npos);
  EXPECT_NE(f.log.lines[0].text.find("rd/wr:100/0, ver:2\n"), std::string::npos);
}

TEST(MemoryTestRunner, WithoutSmtBothPairsNameTheSameProcessor) {
  RunnerFixture f({2, 4, 1});
  EXPECT_EQ(StartMemWorkloads(mem_test::kRead, f.config, f.Context()), kLaunchStarted);
  ASSERT_EQ(f.launches.size(), 8u);
  // With one thread per core, package 1 starts at processor 4, so core 2 is processor 6 in both
  // masks and -smt is 0.
  EXPECT_EQ(f.launches[6].commandLine,
            "memwl.exe ZXQ_KORA_CLY -cpu 1 -core 2 -smt 0 -grp0 0 -msk0 6 -grp1 0 -msk1 6 "
            "-extreme 0 -bw 0 -bwint 5 -memsz 64 -time 0 -delay 0 -stride 64 -d2 -rd  ");
}

TEST(MemoryTestRunner, CommandLineUsesPackageAndCoreMasksWithFixedSizes) {
  RunnerFixture f({2, 4, 2});
  f.settings.memTest = mem_test::kReadWrite;
  // Package mask 0x2 selects package 1 only; core mask 0x3 for it selects cores 0 and 1,
  // processors 8/9 and 10/11.
  f.settings.memPackageMask = 0x2;
  f.settings.memCoreMasks[1] = 0x3;
  f.settings.memPowerLevel = 70;
  f.settings.memDataType = 1;
  EXPECT_EQ(StartMemWorkloadsCli(f.settings, f.Context()), kLaunchStarted);
  // The command-line path uses its own fixed sizes, -memsz 100 and -bwint 0, where the windowed
  // path used 64 and 5; data type 1 gives -d1.
  EXPECT_EQ(
      f.CommandLines(),
      (std::vector<std::string>{
          "memwl.exe ZXQ_KORA_CLY -cpu 1 -core 0 -smt 1 -grp0 0 -msk0 8 -grp1 0 -msk1 9 "
          "-extreme 0 -bw 0 -bwint 0 -memsz 100 -time 0 -delay 90 -stride 64 -d1 -rw -rp 20 -wp 80",
          "memwl.exe ZXQ_KORA_CLY -cpu 1 -core 1 -smt 1 -grp0 0 -msk0 10 -grp1 0 -msk1 11 "
          "-extreme 0 -bw 0 -bwint 0 -memsz 100 -time 0 -delay 90 -stride 64 -d1 -rw -rp 20 -wp "
          "80"}));
  EXPECT_EQ(f.log.lines[0].text,
            "Starting MEM Test #3... cpu:1, core:0, smt:1, pwrLevel:70%, data:1, stride:64, "
            "size:100, rd/wr:20/80, ver:1\n");
  EXPECT_FALSE(f.launches[0].toLog || f.launches[0].redirect || f.launches[0].output);
}

TEST(MemoryTestRunner, FailuresAndEmptySelections) {
  RunnerFixture f({2, 2, 2});
  // With failAt 0 the first launch, package 0's core 0, fails.
  f.failAt = 0;
  EXPECT_EQ(StartMemWorkloads(mem_test::kRead, f.config, f.Context()), kLaunchFailed);
  EXPECT_EQ(f.launches.size(), 1u + 2u) << "package 0 stops at its failure, package 1 goes on";
  // The failure is the second log line, after its Starting line, and is red.
  EXPECT_EQ(f.log.lines[1].color, LogColor::kRed);

  f.settings.memTest = mem_test::kRead;
  // Every core mask is empty, so nothing starts and the result says so instead of reporting a
  // launch.
  f.settings.memCoreMasks = {0, 0};
  EXPECT_EQ(StartMemWorkloadsCli(f.settings, f.Context()), kLaunchNothingSelected);
}

}  // namespace
}  // namespace calyra
