// The processor workloads corewl1 and corewl2 and their entry point.
#pragma once
// The processor workloads corewl1 and corewl2: one process per logical processor, a vector kernel
// run in short slices under a duty cycle until the process is killed.

#include <span>

#include "workloads/CpuFeatures.h"
#include "workloads/KernelTypes.h"

namespace calyra::workloads {

struct CoreWorkload {
  const char* program;
  // The kernel for a test on this processor, or nullptr when it has none.
  const ComputeKernel* (*chooseKernel)(int test, const CpuFeatures& features);
};

// corewl1: sustained heavy load that every generation runs, without FMA or AVX-512.
extern const CoreWorkload kCorewl1;
// corewl2: the highest-power fused multiply-add the processor offers.
extern const CoreWorkload kCorewl2;

int RunCoreWorkload(const CoreWorkload& workload, std::span<const char* const> argv);

}  // namespace calyra::workloads
