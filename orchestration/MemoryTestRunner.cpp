// Launching the memory workloads, one per selected core, with their shares and delays.
#include "orchestration/MemoryTestRunner.h"

#include "hardware/CPU.h"
#include "orchestration/LogTarget.h"
#include "orchestration/TestConfiguration.h"
#include "orchestration/TextFormat.h"
#include "orchestration/WorkloadCommandLines.h"

namespace calyra {

namespace {

constexpr uint32_t kMaskBits = 64;
constexpr int kFullShare = 100;
// The console tool's fixed shares, stride and block size; StartMemWorkloadsCli uses these in place
// of configuration values.
constexpr int kCommandLineReadShare = 20;
constexpr int kCommandLineWriteShare = 80;
constexpr int kCommandLineStride = 64;
constexpr int kCommandLineBlockMB = 100;

// Any bit at 64 or above counts as unset, because shifting a 64-bit value that far is undefined. A
// mask can therefore select only packages and cores 0 to 63.
bool MaskHas(uint64_t mask, uint32_t bit) { return bit < kMaskBits && ((mask >> bit) & 1) != 0; }

// Everything one package's memory workloads share.
struct MemoryLaunch {
  uint32_t test;
  // The number shown in "Starting MEM Test #": the windowed launcher passes the test plus one,
  // while the console launcher passes the test unchanged.
  int messageTestNumber;
  int power;
  int dataPattern;
  int stride;
  int blockMB;
  int readShare;
  int writeShare;
  // The console launcher never sets extreme, bandwidth or bandwidthInterval, so they stay zero
  // from the value-initialisation.
  int extreme;
  int bandwidth;
  int bandwidthInterval;
  int delay;
  int version;
  bool windowed;
};

// Shares of read and write traffic; only the read/write test names them on its command line.
void SetShares(MemoryLaunch& launch, int readPercent, int writePercent) {
  // The read test always gets 100/0 and the write test 0/100. Any other test keeps the shares it
  // was given, for example 20/80 from the console tool.
  launch.readShare = launch.test == mem_test::kRead    ? kFullShare
                     : launch.test == mem_test::kWrite ? 0
                                                       : readPercent;
  launch.writeShare = launch.test == mem_test::kRead    ? 0
                      : launch.test == mem_test::kWrite ? kFullShare
                                                        : writePercent;
}

bool LaunchCore(const MemoryLaunch& launch, uint32_t package, CPU& cpu, uint32_t core,
                const LaunchContext& context) {
  const int smt = SmtFlag(cpu);
  context.log.AddLine(FormatText(
      "Starting MEM Test #%d... cpu:%d, core:%d, smt:%d, pwrLevel:%d%%, data:%d, stride:%d, "
      "size:%d, rd/wr:%d/%d, ver:%d\n",
      launch.messageTestNumber, package, core, smt, launch.power, launch.dataPattern, launch.stride,
      launch.blockMB, launch.readShare, launch.writeShare, launch.version));
  // With SMT each core owns two logical processors, so core 3 maps to 6 and 7. Without SMT both
  // placements are logical processor 3.
  const LogicalProcessor first = PlacementOf(cpu, smt ? 2 * core : core);
  const LogicalProcessor second = PlacementOf(cpu, smt ? 2 * core + 1 : core);
  const std::string commandLine = FormatMemWorkload(
      package, core, smt, first.group, first.bit, second.group, second.bit, launch.extreme,
      launch.bandwidth, launch.bandwidthInterval, launch.blockMB, launch.delay, launch.stride,
      DataPatternWord(launch.dataPattern), MemoryOperationWord(launch.test),
      ReadShareWord(launch.test, launch.readShare), WriteShareWord(launch.test, launch.writeShare));
  // The same flag serves as both the windowed and the output setting, so console launches run
  // unwindowed with output disabled.
  return LaunchWorkload(context, package, core, commandLine, launch.windowed, launch.windowed);
}

int Result(bool attempted, bool failed) {
  // An empty selection wins over failure. Since `attempted` is set before each launch, a failing
  // first launch still yields kLaunchFailed.
  if (!attempted) return kLaunchNothingSelected;
  return failed ? kLaunchFailed : kLaunchStarted;
}

}  // namespace

int StartMemWorkloads(uint32_t test, const TestConfiguration& config,
                      const LaunchContext& context) {
  bool attempted = false;
  bool failed = false;
  // Only packages present both on the machine and in the configuration are visited.
  for (uint32_t p = 0; p < context.machine.size() && p < config.packages.size(); ++p) {
    const PackageTestSelection& selection = config.packages[p];
    if (!selection.memSelected) continue;
    if (context.packageStarting) context.packageStarting(p);
    CPU& cpu = *context.machine[p].cpu;
    MemoryLaunch launch{};
    launch.test = test;
    launch.messageTestNumber = static_cast<int>(test) + 1;
    launch.power = static_cast<int>(selection.memPowerLevel);
    launch.dataPattern = config.memDataPattern;
    launch.stride = config.memStride;
    launch.blockMB = config.memBlockSizeMB;
    SetShares(launch, config.memReadPercent, config.memWritePercent);
    launch.extreme = config.memExtendedTest;
    launch.bandwidth = config.memBandwidthDisplay;
    launch.bandwidthInterval = config.memBandwidthInterval;
    // The extended test runs with no delay. Otherwise the delay depends on the package's power
    // level and the test.
    launch.delay = config.memExtendedTest ? 0 : MemoryDelay(selection.memPowerLevel, test);
    // The version is the extended setting plus one.
    launch.version = config.memExtendedTest + 1;
    launch.windowed = true;
    for (uint32_t k = 0; k < cpu.PackageCoreCount() && k < selection.cores.size(); ++k) {
      if (!selection.cores[k].memSelected) continue;
      attempted = true;
      if (!LaunchCore(launch, p, cpu, k, context)) {
        failed = true;
        // The break leaves only this package's core loop. The outer loop goes on to the next
        // selected package, and `failed` stays set for the result.
        break;
      }
      // The extended test verifies memory with a single workload.
      if (config.memExtendedTest) {
        // The first workload of the extended test is released and returned at once, so no later
        // core or package is launched.
        ReleaseLaunched(context);
        return Result(attempted, failed);
      }
    }
  }
  // Release runs even after a failure, so the workloads launched before it still get to run.
  ReleaseLaunched(context);
  return Result(attempted, failed);
}

int StartMemWorkloadsCli(const CommandLineSettings& settings, const LaunchContext& context) {
  bool attempted = false;
  bool failed = false;
  for (uint32_t p = 0; p < context.machine.size(); ++p) {
    if (!MaskHas(settings.memPackageMask, p)) continue;
    CPU& cpu = *context.machine[p].cpu;
    const uint64_t coreMask =
        p < settings.memCoreMasks.size() ? settings.memCoreMasks[p] : ~uint64_t{0};
    MemoryLaunch launch{};
    launch.test = settings.memTest;
    launch.messageTestNumber = static_cast<int>(settings.memTest);
    launch.power = static_cast<int>(settings.memPowerLevel);
    launch.dataPattern = static_cast<int>(settings.memDataType);
    launch.stride = kCommandLineStride;
    launch.blockMB = kCommandLineBlockMB;
    SetShares(launch, kCommandLineReadShare, kCommandLineWriteShare);
    launch.delay = MemoryDelay(settings.memPowerLevel, settings.memTest);
    launch.version = 1;
    launch.windowed = false;
    for (uint32_t k = 0; k < cpu.PackageCoreCount(); ++k) {
      if (!MaskHas(coreMask, k)) continue;
      attempted = true;
      if (!LaunchCore(launch, p, cpu, k, context)) {
        failed = true;
        break;
      }
    }
  }
  ReleaseLaunched(context);
  return Result(attempted, failed);
}

}  // namespace calyra
