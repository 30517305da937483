// SSE2 kernels: the x86-64 baseline, so this file needs no extra flags.
#include <immintrin.h>

#include "workloads/KernelTemplates.h"

namespace calyra::workloads::sse2 {
namespace {

// The intrinsics for the SSE2 instantiations. A Float holds four floats and a Bits is 128 bits, so
// a 64-byte line takes four Bits. MulAdd is a multiply followed by an add, because SSE2 has no
// fused form.
struct Ops {
  using Float = __m128;
  using Bits = __m128i;
  static Float Set1(float x) { return _mm_set1_ps(x); }
  static Float Load(const float* p) { return _mm_loadu_ps(p); }
  static void Store(float* p, Float v) { _mm_store_ps(p, v); }
  static Float MulAdd(Float a, Float b, Float c) { return _mm_add_ps(_mm_mul_ps(a, b), c); }
  static Float Add(Float a, Float b) { return _mm_add_ps(a, b); }
  static Bits Zero() { return _mm_setzero_si128(); }
  static Bits LoadBits(const Bits* p) { return _mm_load_si128(p); }
  static void StoreBits(Bits* p, Bits v) { _mm_store_si128(p, v); }
  static void StreamCopy(Bits* to, const Bits* from) { _mm_stream_si128(to, _mm_load_si128(from)); }
  static Bits BitXor(Bits a, Bits b) { return _mm_xor_si128(a, b); }
  static void Fence() { _mm_sfence(); }
};

constexpr int kAccumulators = 12;
constexpr int kIntegerChains = 4;

}  // namespace

// With no operand arrays all 12 accumulators use register factors: flopsPerIteration = 12 × 4 × 2
// = 96, and integerOpsPerIteration = 4 × 2 = 8.
constinit const ComputeKernel kMulAddInteger =
    ArithmeticKernel<Ops, kAccumulators, 0, 0, kIntegerChains>(
        Isa::kSse2, "SSE2 multiply/add with integer work");
// SSE2 is the last entry of the memory table, so this kernel is what any processor reporting SSE2
// falls back to.
constinit const MemoryKernel kMemory{Isa::kSse2, "SSE2", &RunMemoryPass<Ops>};

}  // namespace calyra::workloads::sse2
