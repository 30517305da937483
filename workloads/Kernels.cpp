// The kernel tables of the workloads, and whether an instruction set is usable here.
#include "workloads/Kernels.h"

namespace calyra::workloads {
namespace {

// Tables run widest first, and PickKernel returns the first entry that IsaSupported accepts, so
// the order sets the preference. AVX comes last, which gives a processor with AVX but no FMA a
// kernel too.
constexpr const ComputeKernel* kFmaRegister[] = {&avx512::kFmaRegister, &avx2::kFmaRegister,
                                                 &avx::kMulAddRegister};
constexpr const ComputeKernel* kFmaOperands[] = {&avx512::kFmaOperands, &avx2::kFmaOperands,
                                                 &avx::kMulAddOperands};
// Holds only AVX and SSE2 kernels, so the fused and AVX-512 units never run here.
constexpr const ComputeKernel* kMixedInteger[] = {&avx::kMulAddInteger, &sse2::kMulAddInteger};
// PickKernel returns nullptr for this table only when features.sse2 is false.
constexpr const MemoryKernel* kMemory[] = {&avx512::kMemory, &avx2::kMemory, &avx::kMemory,
                                           &sse2::kMemory};

}  // namespace

bool IsaSupported(Isa isa, const CpuFeatures& features) {
  switch (isa) {
    case Isa::kSse2:
      return features.sse2;
    case Isa::kAvx:
      return features.avx;
    case Isa::kAvx2Fma:
      // The AVX2 kernels use fused multiply-add intrinsics, so both flags must be set.
      return features.avx2 && features.fma;
    case Isa::kAvx512:
      return features.avx512f && features.fma;
  }
  // Reached only by a value outside the four enumerators.
  return false;
}

// Each span views a static array, so it stays valid for the life of the program.
std::span<const ComputeKernel* const> FmaRegisterKernels() { return kFmaRegister; }
std::span<const ComputeKernel* const> FmaOperandKernels() { return kFmaOperands; }
std::span<const ComputeKernel* const> MixedIntegerKernels() { return kMixedInteger; }
std::span<const MemoryKernel* const> MemoryKernels() { return kMemory; }

}  // namespace calyra::workloads
