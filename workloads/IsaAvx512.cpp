// AVX-512 kernels; this file alone is built with -mavx512f -mfma, run only where CPUID has both.
#include <immintrin.h>

#include "workloads/KernelTemplates.h"

namespace calyra::workloads::avx512 {
namespace {

struct Ops {
  using Float = __m512;
  using Bits = __m512i;
  static Float Set1(float x) { return _mm512_set1_ps(x); }
  static Float Load(const float* p) { return _mm512_loadu_ps(p); }
  static void Store(float* p, Float v) { _mm512_store_ps(p, v); }
  static Float MulAdd(Float a, Float b, Float c) { return _mm512_fmadd_ps(a, b, c); }
  static Float Add(Float a, Float b) { return _mm512_add_ps(a, b); }
  static Bits Zero() { return _mm512_setzero_si512(); }
  static Bits LoadBits(const Bits* p) { return _mm512_load_si512(p); }
  static void StoreBits(Bits* p, Bits v) { _mm512_store_si512(p, v); }
  // In 256-bit halves: they fill the line's write-combining buffer as one 512-bit store does, and
  // measured a fifth faster than 512-bit streaming stores on AMD's AVX-512 parts, which split them.
  static void StreamCopy(Bits* to, const Bits* from) {
    auto* target = reinterpret_cast<__m256i*>(to);
    const auto* source = reinterpret_cast<const __m256i*>(from);
    _mm256_stream_si256(target, _mm256_load_si256(source));
    _mm256_stream_si256(target + 1, _mm256_load_si256(source + 1));
  }
  static Bits BitXor(Bits a, Bits b) { return _mm512_xor_si512(a, b); }
  static void Fence() { _mm_sfence(); }
};

// 32 vector registers: 16 accumulators cover two FMA pipes of latency 4 with room to spare.
constexpr int kAccumulators = 16;
constexpr int kL1Operands = 6;
constexpr int kL2Operands = 2;

}  // namespace

constinit const ComputeKernel kFmaRegister =
    ArithmeticKernel<Ops, kAccumulators, 0, 0, 0>(Isa::kAvx512, "AVX-512 FMA");
constinit const ComputeKernel kFmaOperands =
    ArithmeticKernel<Ops, kAccumulators, kL1Operands, kL2Operands, 0>(
        Isa::kAvx512, "AVX-512 FMA, register and L1/L2 operands");
constinit const MemoryKernel kMemory{Isa::kAvx512, "AVX-512", &RunMemoryPass<Ops>};

}  // namespace calyra::workloads::avx512
