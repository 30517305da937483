// Launching the processor workloads, one per chosen logical processor of each package.
#include "orchestration/CpuTestRunner.h"

#include <cerrno>

#include "hardware/CPU.h"
#include "orchestration/LogTarget.h"
#include "orchestration/TestConfiguration.h"
#include "orchestration/TextFormat.h"
#include "orchestration/WorkloadCommandLines.h"

namespace calyra {

namespace {

constexpr int kFullPower = 100;
constexpr int kWorkloadMode = 0;
constexpr uint32_t kMaskBits = 64;

// Bits at 64 or above count as unset instead of being shifted out of range. Example: mask 5 has
// bits 0 and 2, and bit 70 is false.
bool MaskHas(uint64_t mask, uint32_t bit) { return bit < kMaskBits && ((mask >> bit) & 1) != 0; }

// One workload per chosen logical processor of one package; false when a launch failed, which
// ends this package's launching.
struct PackageLaunch {
  uint32_t package;
  uint32_t test;
  int powerLevel;
  int count;
  const char* powerSuffix;  // appended to the start message
  bool windowed;
};

// Logs the start line with the thread's core and thread position, builds the command line for the
// workload chosen for the processor signature, and launches it with output enabled.
bool LaunchProcessor(const PackageLaunch& launch, CPU& cpu, uint32_t index,
                     const LaunchContext& context, int messageTestNumber) {
  const ThreadPlace place = cpu.Place(index);
  context.log.AddLine(FormatText("Starting CPU Test #%d... cpu:%d, core:%d, thread:%d",
                                 messageTestNumber, launch.package, place.core, place.thread) +
                      launch.powerSuffix + "\n");
  const LogicalProcessor placement = PlacementOf(cpu, index);
  const std::string commandLine = FormatCpuWorkload(
      ChooseCpuWorkload(kProcessorForm, launch.test, cpu.ProcessorSignature()), kWorkloadMode,
      static_cast<int>(launch.package), static_cast<int>(index), launch.count, SmtFlag(cpu),
      launch.powerLevel, static_cast<int>(launch.test), placement.group, placement.bit);
  return LaunchWorkload(context, launch.package, index, commandLine, launch.windowed, true);
}

// A failure wins over any earlier successful launches; nothing selected is reported apart from
// both.
int Result(bool attempted, bool failed) {
  if (!attempted) return kLaunchNothingSelected;
  return failed ? kLaunchFailed : kLaunchStarted;
}

}  // namespace

// The log is passed to the starter only for a windowed launch, and `windowed` also sets whether
// output is redirected.
bool LaunchWorkload(const LaunchContext& context, uint32_t cpu, uint32_t core,
                    const std::string& commandLine, bool windowed, bool outputEnabled) {
  // A starter that refuses without a system error (a shutdown has begun) leaves errno at 0.
  errno = 0;
  if (context.startProcess(context.workloads, cpu, core, commandLine,
                           windowed ? &context.log : nullptr, windowed, outputEnabled)) {
    return true;
  }
  // Captured before logging, since AddLine may change errno.
  const int cause = errno;
  context.log.AddLine("StartProcess() failed.\n", LogColor::kRed);
  // The detail line is added only when the starter left a system cause.
  if (cause != 0) context.log.AddLine(LaunchFailureLine(commandLine, cause), LogColor::kRed);
  return false;
}

// The workloads are released under the list mutex when the context has one.
void ReleaseLaunched(const LaunchContext& context) {
  if (context.listMutex == nullptr) {
    ReleaseWorkloads(context.workloads);
    return;
  }
  const std::lock_guard<std::mutex> lock(*context.listMutex);
  ReleaseWorkloads(context.workloads);
}

// Wraps StartProcess so that a context can swap in a different starter.
ProcessStarter DefaultProcessStarter() {
  return [](WorkloadList& list, uint32_t cpu, uint32_t core, const std::string& commandLine,
            LogTarget* logTarget, bool redirectOutput, bool outputEnabled) {
    return StartProcess(list, cpu, core, commandLine, logTarget, redirectOutput, outputEnabled);
  };
}

// Only packages present both in the machine and in the configuration are visited.
int StartCpuWorkloads(uint32_t test, const TestConfiguration& config,
                      const LaunchContext& context) {
  bool attempted = false;
  bool failed = false;
  // Stays at full power unless the core power level test sets it from the package's selection;
  // every test but TDP shows it in the suffix. Example: a level of 60 gives ", pwrLevel:60".
  int power = kFullPower;
  for (uint32_t p = 0; p < context.machine.size() && p < config.packages.size(); ++p) {
    const PackageTestSelection& selection = config.packages[p];
    if (!selection.cpuSelected) continue;
    if (context.packageStarting) context.packageStarting(p);
    CPU& cpu = *context.machine[p].cpu;
    if (test == cpu_test::kCorePowerLevel) power = static_cast<int>(selection.corePowerLevel);
    const std::string suffix =
        test == cpu_test::kTdp ? ", pwrLevel:<fixed>" : FormatText(", pwrLevel:%d", power);
    // The count passed to the workload is the package's core count, and these launches are
    // windowed.
    const PackageLaunch launch{p,
                               test,
                               test == cpu_test::kCorePowerLevel ? power : kFullPower,
                               static_cast<int>(cpu.PackageCoreCount()),
                               suffix.c_str(),
                               true};
    // A failed launch breaks out of this package's threads only, and the later packages are still
    // tried.
    for (uint32_t j = 0; j < cpu.LogicalProcessorCount(); ++j) {
      const uint32_t core = cpu.Place(j).core;
      // TDP loads every logical processor; the other tests only those of selected cores.
      if (test != cpu_test::kTdp &&
          (core >= selection.cores.size() || !selection.cores[core].cpuSelected)) {
        continue;
      }
      attempted = true;
      // The message numbers the tests from 1 here, while the command-line variant passes the test
      // number as it is.
      if (!LaunchProcessor(launch, cpu, j, context, static_cast<int>(test) + 1)) {
        failed = true;
        break;
      }
    }
  }
  // Runs after every launch attempt, a failure included, so the workloads already started are
  // released.
  ReleaseLaunched(context);
  // Called only for the TDP test and only when the context sets the callback.
  if (context.nearTdp && test == cpu_test::kTdp) context.nearTdp();
  return Result(attempted, failed);
}

// Packages come from a 64-bit mask instead of the configuration, and the command-line power level
// is used only by the core power level test.
int StartCpuWorkloadsCli(const CommandLineSettings& settings, const LaunchContext& context) {
  const uint32_t test = settings.cpuTest;
  const int power =
      test == cpu_test::kCorePowerLevel ? static_cast<int>(settings.corePowerLevel) : kFullPower;
  const std::string suffix =
      test == cpu_test::kCorePowerLevel ? FormatText(", pwrLevel:%d", power) : std::string();
  bool attempted = false;
  bool failed = false;
  for (uint32_t p = 0; p < context.machine.size(); ++p) {
    if (!MaskHas(settings.cpuPackageMask, p)) continue;
    CPU& cpu = *context.machine[p].cpu;
    // A package without a thread mask gets all bits set, which selects each logical processor
    // below 64.
    const uint64_t threadMask =
        p < settings.cpuThreadMasks.size() ? settings.cpuThreadMasks[p] : ~uint64_t{0};
    const PackageLaunch launch{
        p, test, power, static_cast<int>(cpu.LogicalProcessorCount()), suffix.c_str(), false};
    for (uint32_t j = 0; j < cpu.LogicalProcessorCount(); ++j) {
      // TDP ignores the thread mask, but its package must still be in the package mask.
      if (test != cpu_test::kTdp && !MaskHas(threadMask, j)) continue;
      attempted = true;
      if (!LaunchProcessor(launch, cpu, j, context, static_cast<int>(test))) {
        failed = true;
        break;
      }
    }
  }
  ReleaseLaunched(context);
  if (context.nearTdp && test == cpu_test::kTdp) context.nearTdp();
  return Result(attempted, failed);
}

}  // namespace calyra
