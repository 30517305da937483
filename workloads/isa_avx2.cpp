// AVX2 and FMA kernels; this file alone is compiled with -mavx2 -mfma.
#include <immintrin.h>

#include "workloads/kernel_templates.hpp"

namespace calyra::workloads::avx2 {
namespace {

// Supplies the vector operations the kernel templates are instantiated with: Float holds eight
// floats and Bits holds 256 integer bits.
struct Ops {
  using Float = __m256;
  using Bits = __m256i;
  static Float set1(float x) { return _mm256_set1_ps(x); }
  static Float load(const float* p) { return _mm256_loadu_ps(p); }
  // Unlike load, store needs a 32-byte-aligned address.
  static void store(float* p, Float v) { _mm256_store_ps(p, v); }
  // A single fused instruction with one rounding, where the AVX file uses a separate multiply and
  // add.
  static Float mulAdd(Float a, Float b, Float c) { return _mm256_fmadd_ps(a, b, c); }
  static Float add(Float a, Float b) { return _mm256_add_ps(a, b); }
  static Bits zero() { return _mm256_setzero_si256(); }
  static Bits loadBits(const Bits* p) { return _mm256_load_si256(p); }
  static void storeBits(Bits* p, Bits v) { _mm256_store_si256(p, v); }
  // The non-temporal store bypasses the caches, and both pointers must be 32-byte aligned.
  static void streamCopy(Bits* to, const Bits* from) { _mm256_stream_si256(to, _mm256_load_si256(from)); }
  static Bits bitXor(Bits a, Bits b) { return _mm256_xor_si256(a, b); }
  // sfence orders the streamed stores before any later stores.
  static void fence() { _mm_sfence(); }
};

// 16 vector registers: 12 accumulators plus the two constants.
constexpr int kAccumulators = 12;
constexpr int kL1Operands = 4;
constexpr int kL2Operands = 2;

}  // namespace

// constinit forces static initialization, so the tables in kernels.cpp can point at these kernels
// before main runs.
constinit const ComputeKernel fmaRegister =
    arithmeticKernel<Ops, kAccumulators, 0, 0, 0>(Isa::avx2Fma, "AVX2 FMA");
constinit const ComputeKernel fmaOperands = arithmeticKernel<Ops, kAccumulators, kL1Operands, kL2Operands, 0>(
    Isa::avx2Fma, "AVX2 FMA, register and L1/L2 operands");
constinit const MemoryKernel memory{Isa::avx2Fma, "AVX2", &memoryPass<Ops>};

}  // namespace calyra::workloads::avx2
