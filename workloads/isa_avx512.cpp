// AVX-512 kernels; this file alone is compiled with -mavx512f -mfma and runs only where CPUID
// reports both.
#include <immintrin.h>

#include "workloads/kernel_templates.hpp"

namespace calyra::workloads::avx512 {
namespace {

struct Ops {
  using Float = __m512;
  using Bits = __m512i;
  static Float set1(float x) { return _mm512_set1_ps(x); }
  static Float load(const float* p) { return _mm512_loadu_ps(p); }
  static void store(float* p, Float v) { _mm512_store_ps(p, v); }
  static Float mulAdd(Float a, Float b, Float c) { return _mm512_fmadd_ps(a, b, c); }
  static Float add(Float a, Float b) { return _mm512_add_ps(a, b); }
  static Bits zero() { return _mm512_setzero_si512(); }
  static Bits loadBits(const Bits* p) { return _mm512_load_si512(p); }
  static void storeBits(Bits* p, Bits v) { _mm512_store_si512(p, v); }
  // In 256-bit halves: they fill the line's write-combining buffer as one 512-bit store does, and
  // measured a fifth faster than 512-bit streaming stores on AMD's AVX-512 parts, which split them.
  static void streamCopy(Bits* to, const Bits* from) {
    auto* target = reinterpret_cast<__m256i*>(to);
    const auto* source = reinterpret_cast<const __m256i*>(from);
    _mm256_stream_si256(target, _mm256_load_si256(source));
    _mm256_stream_si256(target + 1, _mm256_load_si256(source + 1));
  }
  static Bits bitXor(Bits a, Bits b) { return _mm512_xor_si512(a, b); }
  static void fence() { _mm_sfence(); }
};

// 32 vector registers: 16 accumulators cover two FMA pipes of latency 4 with room to spare.
constexpr int kAccumulators = 16;
constexpr int kL1Operands = 6;
constexpr int kL2Operands = 2;

}  // namespace

constinit const ComputeKernel fmaRegister =
    arithmeticKernel<Ops, kAccumulators, 0, 0, 0>(Isa::avx512, "AVX-512 FMA");
constinit const ComputeKernel fmaOperands = arithmeticKernel<Ops, kAccumulators, kL1Operands, kL2Operands, 0>(
    Isa::avx512, "AVX-512 FMA, register and L1/L2 operands");
constinit const MemoryKernel memory{Isa::avx512, "AVX-512", &memoryPass<Ops>};

}  // namespace calyra::workloads::avx512
