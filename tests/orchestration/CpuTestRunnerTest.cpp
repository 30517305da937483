// Tests of the processor test launcher's command lines for each test and selection.
#include "orchestration/CpuTestRunner.h"

#include <gtest/gtest.h>

#include "RunnerFixture.h"

namespace calyra {
namespace {

using test::RunnerFixture;

// The second package gets a core power level of 50 and the first a deselected core, yet TDP must
// launch every logical processor of both packages at level 100.
TEST(CpuTestRunner, TdpLoadsEveryLogicalProcessorWhateverTheCoreFlags) {
  RunnerFixture f;
  f.config.packages[0].cores[3].cpuSelected = 0;
  f.config.packages[1].corePowerLevel = 50;
  EXPECT_EQ(StartCpuWorkloads(cpu_test::kTdp, f.config, f.Context()), kLaunchStarted);
  // 72 launches: both packages' 36 logical processors each.
  ASSERT_EQ(f.launches.size(), 72u);
  EXPECT_EQ(f.launches[0].commandLine, "corewl1.exe ZXQ_KORA_CLY 0 0 0 18 1 100 1 0 0");
  EXPECT_EQ(f.launches[71].commandLine, "corewl1.exe ZXQ_KORA_CLY 0 1 35 18 1 100 1 1 7");
  // Launches from the configuration log to the console, redirect and keep output, unlike the
  // command-line path.
  EXPECT_TRUE(f.launches[0].toLog && f.launches[0].redirect && f.launches[0].output);
  EXPECT_EQ(f.log.lines[0].text,
            "Starting CPU Test #2... cpu:0, core:0, thread:0, pwrLevel:<fixed>\n");
  EXPECT_EQ(f.log.lines[71].text,
            "Starting CPU Test #2... cpu:1, core:17, thread:1, pwrLevel:<fixed>\n");
}

TEST(CpuTestRunner, CorePowerLevelUsesEachPackagesLevelAndSkipsDeselectedCores) {
  RunnerFixture f;
  f.config.packages[0].corePowerLevel = 80;
  f.config.packages[1].corePowerLevel = 70;
  f.config.packages[0].cores[3].cpuSelected = 0;
  EXPECT_EQ(StartCpuWorkloads(cpu_test::kCorePowerLevel, f.config, f.Context()), kLaunchStarted);
  // Package 0 loses the two threads of its deselected core 3, leaving 34, plus package 1's 36,
  // giving 70.
  ASSERT_EQ(f.launches.size(), 70u);
  for (const auto& launch : f.launches) {
    // The launch's core counts logical processors, so core 3's two threads are 6 and 7.
    EXPECT_FALSE(launch.cpu == 0 && (launch.core == 6 || launch.core == 7)) << "core 3 is off";
  }
  // Package 1, fifth logical processor: group 0, bit 40 on this machine.
  EXPECT_EQ(f.launches[34 + 4].commandLine, "corewl1.exe ZXQ_KORA_CLY 0 1 4 18 1 70 2 0 40");
  EXPECT_EQ(f.launches[0].commandLine, "corewl1.exe ZXQ_KORA_CLY 0 0 0 18 1 80 2 0 0");
  EXPECT_EQ(f.log.lines[0].text, "Starting CPU Test #3... cpu:0, core:0, thread:0, pwrLevel:80\n");
}

TEST(CpuTestRunner, AvxUsesTheVectorWorkloadAtFullPower) {
  RunnerFixture f;
  f.config.packages[1].cpuSelected = 0;
  f.config.packages[0].corePowerLevel = 60;
  EXPECT_EQ(StartCpuWorkloads(cpu_test::kCoreAvx, f.config, f.Context()), kLaunchStarted);
  // Package 1 is deselected, so only package 0's 36 logical processors are launched.
  ASSERT_EQ(f.launches.size(), 36u);
  EXPECT_EQ(f.launches[5].commandLine, "corewl2.exe ZXQ_KORA_CLY 0 0 5 18 1 100 3 0 5");
  EXPECT_EQ(f.log.lines[5].text, "Starting CPU Test #4... cpu:0, core:2, thread:1, pwrLevel:100\n");
}

TEST(CpuTestRunner, AFailedLaunchSkipsTheRestOfThatPackageOnly) {
  RunnerFixture f;
  // The third launch of package 0 fails with EAGAIN, so three launches are tried there and all 36
  // of package 1 still follow.
  f.failAt = 2;
  f.failCause = EAGAIN;
  EXPECT_EQ(StartCpuWorkloads(cpu_test::kTdp, f.config, f.Context()), kLaunchFailed);
  ASSERT_EQ(f.launches.size(), 3u + 36u);
  EXPECT_EQ(f.launches[3].cpu, 1u);
  EXPECT_EQ(f.log.lines[3].text, "StartProcess() failed.\n");
  EXPECT_EQ(f.log.lines[3].color, LogColor::kRed);
  EXPECT_EQ(f.log.lines[4].text, "Cannot start corewl1.exe: the process limit is reached\n");
  EXPECT_EQ(f.log.lines[4].color, LogColor::kRed);
  EXPECT_EQ(f.log.lines[5].text,
            "Starting CPU Test #2... cpu:1, core:0, thread:0, pwrLevel:<fixed>\n");
}

TEST(CpuTestRunner, NothingSelectedStartsNothing) {
  RunnerFixture f;
  for (auto& package : f.config.packages) package.cpuSelected = 0;
  // With no package selected, or with every core of the only selected package deselected, the
  // result is kLaunchNothingSelected and no launch is tried.
  EXPECT_EQ(StartCpuWorkloads(cpu_test::kTdp, f.config, f.Context()), kLaunchNothingSelected);
  f.config.packages[0].cpuSelected = 1;
  for (auto& core : f.config.packages[0].cores) core.cpuSelected = 0;
  EXPECT_EQ(StartCpuWorkloads(cpu_test::kCoreAvx, f.config, f.Context()), kLaunchNothingSelected);
  EXPECT_TRUE(f.launches.empty());
}

TEST(CpuTestRunner, CommandLineUsesThreadMasksAndTheLogicalProcessorCount) {
  RunnerFixture f;
  f.settings.cpuTest = cpu_test::kCorePowerLevel;
  f.settings.corePowerLevel = 70;
  // Package mask 0x2 selects package 1 alone; its thread mask 0x5 sets bits 0 and 2.
  f.settings.cpuPackageMask = 0x2;
  f.settings.cpuThreadMasks[1] = 0x5;
  EXPECT_EQ(StartCpuWorkloadsCli(f.settings, f.Context()), kLaunchStarted);
  // Bits 0 and 2 of package 1 become bits 36 and 38 in the command lines, while the log reports
  // them as thread 0 of cores 0 and 1.
  EXPECT_EQ(f.CommandLines(),
            (std::vector<std::string>{"corewl1.exe ZXQ_KORA_CLY 0 1 0 36 1 70 2 0 36",
                                      "corewl1.exe ZXQ_KORA_CLY 0 1 2 36 1 70 2 0 38"}));
  EXPECT_EQ(f.log.Texts(), (std::vector<std::string>{
                               "Starting CPU Test #2... cpu:1, core:0, thread:0, pwrLevel:70\n",
                               "Starting CPU Test #2... cpu:1, core:1, thread:0, pwrLevel:70\n"}));
  // Command-line launches keep output but neither log to the console nor redirect.
  EXPECT_FALSE(f.launches[0].toLog || f.launches[0].redirect);
  EXPECT_TRUE(f.launches[0].output);
}

TEST(CpuTestRunner, CommandLineTdpIgnoresThreadMasksAndPrintsNoPowerLevel) {
  RunnerFixture f({1, 2, 2});
  f.settings.cpuThreadMasks[0] = 0x1;
  f.settings.corePowerLevel = 50;
  EXPECT_EQ(StartCpuWorkloadsCli(f.settings, f.Context()), kLaunchStarted);
  // One package of two cores with two threads gives 4 launches: TDP ignores thread mask 0x1.
  ASSERT_EQ(f.launches.size(), 4u);
  EXPECT_EQ(f.launches[3].commandLine, "corewl1.exe ZXQ_KORA_CLY 0 0 3 4 1 100 1 0 3");
  EXPECT_EQ(f.log.lines[3].text, "Starting CPU Test #1... cpu:0, core:1, thread:1\n");

  f.settings.cpuPackageMask = 0x2;  // a package this machine does not have
  f.launches.clear();
  // The only selected package is one the machine lacks, so nothing starts.
  EXPECT_EQ(StartCpuWorkloadsCli(f.settings, f.Context()), kLaunchNothingSelected);
}

TEST(CpuTestRunner, NearTdpRunsAfterTdpLaunchesOnly) {
  RunnerFixture f({1, 2, 2});
  int ramps = 0;
  LaunchContext context = f.Context();
  // The callback checks that all four launches happened before it runs and counts its calls.
  context.nearTdp = [&] {
    EXPECT_EQ(f.launches.size(), 4u) << "after the workloads are launched";
    ++ramps;
  };
  StartCpuWorkloads(cpu_test::kTdp, f.config, context);
  f.launches.clear();
  StartCpuWorkloadsCli(f.settings, context);
  f.launches.clear();
  StartCpuWorkloads(cpu_test::kCoreAvx, f.config, context);
  // Both TDP starts call it once each; the vector test does not call it at all.
  EXPECT_EQ(ramps, 2);
}

}  // namespace
}  // namespace calyra
