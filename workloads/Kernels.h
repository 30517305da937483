// The kernel tables of the three workloads, best first, and the run-time choice among them.
#pragma once

#include <span>

#include "workloads/CpuFeatures.h"
#include "workloads/KernelTypes.h"

namespace calyra::workloads {

bool IsaSupported(Isa isa, const CpuFeatures& features);

// corewl2: the widest fused multiply-add, register operands only.
std::span<const ComputeKernel* const> FmaRegisterKernels();
// corewl2 PMAX: the same with part of the factors taken from L1- and L2-resident arrays.
std::span<const ComputeKernel* const> FmaOperandKernels();
// corewl1: multiply and add without FMA or AVX-512, beside integer work.
std::span<const ComputeKernel* const> MixedIntegerKernels();
// memwl: the widest loads and non-temporal stores.
std::span<const MemoryKernel* const> MemoryKernels();

template <class Kernel>
const Kernel* PickKernel(std::span<const Kernel* const> table, const CpuFeatures& features) {
  for (const Kernel* kernel : table) {
    if (IsaSupported(kernel->isa, features)) return kernel;
  }
  return nullptr;
}

}  // namespace calyra::workloads
