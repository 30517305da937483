#pragma once
// The kernel tables of the three workloads, best first, and the run-time choice among them.

#include <span>

#include "workloads/cpu_features.hpp"
#include "workloads/kernel_types.hpp"

namespace calyra::workloads {

bool isaSupported(Isa isa, const CpuFeatures& features);

// corewl2: the widest fused multiply-add, register operands only.
std::span<const ComputeKernel* const> fmaRegisterKernels();
// corewl2 PMAX: the same with part of the factors taken from L1- and L2-resident arrays.
std::span<const ComputeKernel* const> fmaOperandKernels();
// corewl1: multiply and add without FMA or AVX-512, beside integer work.
std::span<const ComputeKernel* const> mixedIntegerKernels();
// memwl: the widest loads and non-temporal stores.
std::span<const MemoryKernel* const> memoryKernels();

template <class Kernel>
const Kernel* pickKernel(std::span<const Kernel* const> table, const CpuFeatures& features) {
  for (const Kernel* kernel : table) {
    if (isaSupported(kernel->isa, features)) return kernel;
  }
  return nullptr;
}

}  // namespace calyra::workloads
