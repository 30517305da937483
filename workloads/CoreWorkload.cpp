// The processor workload's main loop: kernel choice, pinning, duty cycle and spike wait.
#include "workloads/CoreWorkload.h"

#include <cstdlib>
#include <memory>

#include "workloads/CommandLine.h"
#include "workloads/DutyCycle.h"
#include "workloads/ExitStatus.h"
#include "workloads/Kernels.h"
#include "workloads/NormalPriority.h"
#include "workloads/Output.h"
#include "workloads/ParentWatch.h"
#include "workloads/Pinning.h"
#include "workloads/SpikeSocket.h"
#include "workloads/Timing.h"

namespace calyra::workloads {
namespace {

// Operand arrays of the PMAX mix: 16 KiB stays in any L1 data cache, 128 KiB in any L2.
constexpr std::size_t kL1Floats = 16 * 1024 / sizeof(float);
// 32768 floats; together with the L1 array the operands take 144 KiB.
constexpr std::size_t kL2Floats = 128 * 1024 / sizeof(float);
// Factors from 0.9990 to 0.9999 keep every accumulator between 0.1 and 1.
constexpr float kFactorBase = 0.999f;
constexpr float kFactorStep = 0.0001f;
// Ten factors repeat across each array: index 13 gets 0.999 + 0.0001 * 3 = 0.9993.
constexpr std::size_t kFactorSteps = 10;

// One slice of work lasts about 50 us: fine enough for the 10 ms duty-cycle period.
constexpr std::chrono::microseconds kSlice{50};
constexpr std::uint64_t kCalibrationIterations = 4096;
constexpr double kGiga = 1e9;

// Each array starts on a 64-byte boundary.
struct OperandArrays {
  alignas(64) float l1[kL1Floats];
  alignas(64) float l2[kL2Floats];
};

// The 144 KiB of operands lives on the heap behind unique_ptr rather than on the stack.
std::unique_ptr<OperandArrays> MakeOperands() {
  auto arrays = std::make_unique<OperandArrays>();
  for (std::size_t i = 0; i < kL1Floats; ++i)
    arrays->l1[i] = kFactorBase + kFactorStep * (i % kFactorSteps);
  for (std::size_t i = 0; i < kL2Floats; ++i)
    arrays->l2[i] = kFactorBase + kFactorStep * (i % kFactorSteps);
  return arrays;
}

// Timed in processor time: a workload held or preempted while it calibrates would otherwise get a
// slice far too short and spend its run reading the clock.
std::uint64_t CalibrateSlice(const ComputeKernel& kernel, const ComputeOperands& operands,
                             ComputeSink& sink) {
  const Clock::duration before = ThreadCpuTime();
  kernel.run(operands, kCalibrationIterations, sink);
  const double elapsed = ToSeconds(ThreadCpuTime() - before);
  // A zero reading from the processor-time clock would divide by zero, so the calibration count
  // itself becomes the slice.
  if (elapsed <= 0.0) return kCalibrationIterations;
  const double perSlice =
      kCalibrationIterations * std::chrono::duration<double>(kSlice).count() / elapsed;
  // Scales the calibration iterations to 50 us: 4096 iterations in 2 ms give 4096 * 0.00005 /
  // 0.002 = 102 per slice; at least 1 so every pass does work.
  return perSlice < 1.0 ? 1 : static_cast<std::uint64_t>(perSlice);
}

// The mixed-integer choice ignores the test number.
const ComputeKernel* ChooseMixedInteger(int, const CpuFeatures& features) {
  return PickKernel(MixedIntegerKernels(), features);
}

const ComputeKernel* ChooseFma(int test, const CpuFeatures& features) {
  // Only the PMAX test picks from FmaOperandKernels; every other test number, PMAX.App included,
  // picks from FmaRegisterKernels.
  return PickKernel(
      test == static_cast<int>(CpuTest::kPmax) ? FmaOperandKernels() : FmaRegisterKernels(),
      features);
}

void ReportRate(const char* program, const ComputeKernel& kernel, std::uint64_t iterations,
                double elapsed, double runSeconds) {
  // Rates are per interval since the last report: 2e9 iterations at 16 flops each over 1 s give 32
  // GFLOP/s.
  const double flops = static_cast<double>(iterations * kernel.flopsPerIteration) / elapsed / kGiga;
  // The integer rate is printed only for kernels that count integer operations.
  if (kernel.integerOpsPerIteration == 0) {
    Say("%s: %.0f s, %.2f GFLOP/s", program, runSeconds, flops);
    return;
  }
  const double intOps =
      static_cast<double>(iterations * kernel.integerOpsPerIteration) / elapsed / kGiga;
  Say("%s: %.0f s, %.2f GFLOP/s, %.2f Gop/s integer", program, runSeconds, flops, intOps);
}

}  // namespace

const CoreWorkload kCorewl1{"corewl1", &ChooseMixedInteger};
const CoreWorkload kCorewl2{"corewl2", &ChooseFma};

int RunCoreWorkload(const CoreWorkload& workload, std::span<const char* const> argv) {
  DropInheritedPriority();
  const char* program = workload.program;
  // The priority drop and controller watch come before parsing, so even a bad command line runs
  // under them.
  if (!WatchController(program)) return kExitStartFailure;
  CoreArgs args;
  std::string error;
  if (!ParseCoreArgs(argv, args, error)) {
    Complain("%s: %s", program, error.c_str());
    return kExitCommandLine;
  }
  PinOrSay(program, args.group, args.bit);
  const ComputeKernel* kernel = workload.chooseKernel(args.test, DetectCpuFeatures());
  if (kernel == nullptr) {
    Complain("%s: this processor has none of the instruction sets of the %s test", program,
             CpuTestName(args.test));
    return kExitStartFailure;
  }
  Say("%s: %s test, %s, package %d processor %d (group %d, bit %d), power level %d%%", program,
      CpuTestName(args.test), kernel->description, args.package, args.index, args.group, args.bit,
      args.powerLevel);

  // Mode 1 holds the load until GO arrives on the socket for this package and processor index;
  // failing to get it exits with the command-line status.
  if (args.mode == 1) {
    const char* directory = std::getenv(kPipeDirVariable);
    if (directory == nullptr || directory[0] == '\0') {
      Complain("%s: %s is not set, so there is no spike socket to wait on", program,
               kPipeDirVariable);
      return kExitCommandLine;
    }
    const std::string path = SpikeSocketPath(directory, args.package, args.index);
    Say("%s: waiting for GO on %s", program, path.c_str());
    if (!WaitForGo(path, error)) {
      Complain("%s: %s", program, error.c_str());
      return kExitCommandLine;
    }
    Say("%s: GO received, load started", program);
  }

  const std::unique_ptr<OperandArrays> arrays = MakeOperands();
  const ComputeOperands operands{arrays->l1, kL1Floats, arrays->l2, kL2Floats};
  ComputeSink sink;
  // The slice is calibrated on the same operands and sink the loop uses.
  const std::uint64_t slice = CalibrateSlice(*kernel, operands, sink);

  const Clock::time_point start = Clock::now();
  DutyCycle duty(args.powerLevel, start);
  Periodic progress(kProgressInterval, start);
  Clock::time_point lastReport = start;
  std::uint64_t iterations = 0;
  // The loop never ends; the process runs until killed, each pass running one slice and letting
  // the duty cycle pace it.
  for (;;) {
    kernel->run(operands, slice, sink);
    iterations += slice;
    Clock::time_point now = Clock::now();
    duty.Pace(now);
    if (progress.Due(now)) {
      // Time is read again so the reported interval includes any time Pace spent.
      now = Clock::now();
      ReportRate(program, *kernel, iterations, ToSeconds(now - lastReport), ToSeconds(now - start));
      // Counting restarts so each report gives the rate over its own interval only.
      iterations = 0;
      lastReport = now;
    }
  }
}

}  // namespace calyra::workloads
