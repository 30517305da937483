// AVX2 and FMA kernels; this file alone is compiled with -mavx2 -mfma.
#include <immintrin.h>

#include "workloads/KernelTemplates.h"

namespace calyra::workloads::avx2 {
namespace {

// The intrinsics that ArithmeticKernel and RunMemoryPass are built from for AVX2. A Float holds
// eight floats and a Bits is one 256-bit integer vector, so a 64-byte line is two Bits. MulAdd is
// a single fused multiply-add here, where the AVX file uses a separate multiply and add.
struct Ops {
  using Float = __m256;
  using Bits = __m256i;
  static Float Set1(float x) { return _mm256_set1_ps(x); }
  static Float Load(const float* p) { return _mm256_loadu_ps(p); }
  // Aligned store: its only caller in Arithmetic passes the alignas(64) lanes array.
  static void Store(float* p, Float v) { _mm256_store_ps(p, v); }
  static Float MulAdd(Float a, Float b, Float c) { return _mm256_fmadd_ps(a, b, c); }
  static Float Add(Float a, Float b) { return _mm256_add_ps(a, b); }
  static Bits Zero() { return _mm256_setzero_si256(); }
  static Bits LoadBits(const Bits* p) { return _mm256_load_si256(p); }
  static void StoreBits(Bits* p, Bits v) { _mm256_store_si256(p, v); }
  static void StreamCopy(Bits* to, const Bits* from) {
    // The load goes through the cache from the L1-resident tile, and the non-temporal store
    // bypasses it; the kernel's Fence orders these stores at the end of the pass.
    _mm256_stream_si256(to, _mm256_load_si256(from));
  }
  static Bits BitXor(Bits a, Bits b) { return _mm256_xor_si256(a, b); }
  static void Fence() { _mm_sfence(); }
};

// 16 vector registers: 12 accumulators plus the two constants.
constexpr int kAccumulators = 12;
constexpr int kL1Operands = 4;
constexpr int kL2Operands = 2;

}  // namespace

// No operand arrays, so all 12 accumulators multiply by the register constant: flopsPerIteration =
// 12 × 8 lanes × 2 = 192.
constinit const ComputeKernel kFmaRegister =
    ArithmeticKernel<Ops, kAccumulators, 0, 0, 0>(Isa::kAvx2Fma, "AVX2 FMA");
// 12 − 4 − 2 leaves 6 register accumulators beside 4 fed from the L1 array and 2 from the L2
// array.
constinit const ComputeKernel kFmaOperands =
    ArithmeticKernel<Ops, kAccumulators, kL1Operands, kL2Operands, 0>(
        Isa::kAvx2Fma, "AVX2 FMA, register and L1/L2 operands");
constinit const MemoryKernel kMemory{Isa::kAvx2Fma, "AVX2", &RunMemoryPass<Ops>};

}  // namespace calyra::workloads::avx2
