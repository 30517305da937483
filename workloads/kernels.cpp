/*
 * Holds one table of kernels per workload, each ordered widest instruction set first, and maps
 * each Isa to the CPU feature flags it needs. pickKernel walks a table and returns the first entry
 * that isaSupported accepts.
 */
#include "workloads/kernels.hpp"

namespace calyra::workloads {
namespace {

// AVX without FMA comes last, so a CPU lacking AVX2 or FMA still gets a kernel; a CPU without AVX
// gets nullptr from this table.
constexpr const ComputeKernel* kFmaRegister[] = {&avx512::fmaRegister, &avx2::fmaRegister,
                                                 &avx::mulAddRegister};
constexpr const ComputeKernel* kFmaOperands[] = {&avx512::fmaOperands, &avx2::fmaOperands,
                                                 &avx::mulAddOperands};
constexpr const ComputeKernel* kMixedInteger[] = {&avx::mulAddInteger, &sse2::mulAddInteger};
constexpr const MemoryKernel* kMemory[] = {&avx512::memory, &avx2::memory, &avx::memory,
                                           &sse2::memory};

}  // namespace

bool isaSupported(Isa isa, const CpuFeatures& features) {
  switch (isa) {
    case Isa::sse2: return features.sse2;
    case Isa::avx: return features.avx;
    // Both flags are required because that file's mulAdd is a fused multiply-add.
    case Isa::avx2Fma: return features.avx2 && features.fma;
    case Isa::avx512: return features.avx512f && features.fma;
  }
  // Reached only for a value outside the enumerators, such as one cast from an integer.
  return false;
}

// The spans view static arrays, so they stay valid for the whole run.
std::span<const ComputeKernel* const> fmaRegisterKernels() { return kFmaRegister; }
std::span<const ComputeKernel* const> fmaOperandKernels() { return kFmaOperands; }
std::span<const ComputeKernel* const> mixedIntegerKernels() { return kMixedInteger; }
std::span<const MemoryKernel* const> memoryKernels() { return kMemory; }

}  // namespace calyra::workloads
