// AVX kernels without FMA (separate multiply and add); this file alone is compiled with -mavx.
#include <immintrin.h>

#include "workloads/kernel_templates.hpp"

namespace calyra::workloads::avx {
namespace {

struct Ops {
  using Float = __m256;
  using Bits = __m256;  // AVX has 256-bit loads, stores and XOR only for floating-point types
  static Float set1(float x) { return _mm256_set1_ps(x); }
  static Float load(const float* p) { return _mm256_loadu_ps(p); }
  static void store(float* p, Float v) { _mm256_store_ps(p, v); }
  static Float mulAdd(Float a, Float b, Float c) { return _mm256_add_ps(_mm256_mul_ps(a, b), c); }
  static Float add(Float a, Float b) { return _mm256_add_ps(a, b); }
  static Bits zero() { return _mm256_setzero_ps(); }
  static Bits loadBits(const Bits* p) { return _mm256_load_ps(reinterpret_cast<const float*>(p)); }
  static void storeBits(Bits* p, Bits v) { _mm256_store_ps(reinterpret_cast<float*>(p), v); }
  static void streamCopy(Bits* to, const Bits* from) { _mm256_stream_ps(reinterpret_cast<float*>(to), loadBits(from)); }
  static Bits bitXor(Bits a, Bits b) { return _mm256_xor_ps(a, b); }
  static void fence() { _mm_sfence(); }
};

// 16 vector registers: 12 accumulators, two constants and one product in flight; multiply and add
// of latency 3 each on two pipes apiece need 12 independent chains.
constexpr int kAccumulators = 12;
constexpr int kL1Operands = 4;
constexpr int kL2Operands = 2;
constexpr int kIntegerChains = 4;

}  // namespace

constinit const ComputeKernel mulAddRegister =
    arithmeticKernel<Ops, kAccumulators, 0, 0, 0>(Isa::avx, "AVX multiply/add");
constinit const ComputeKernel mulAddOperands = arithmeticKernel<Ops, kAccumulators, kL1Operands, kL2Operands, 0>(
    Isa::avx, "AVX multiply/add, register and L1/L2 operands");
constinit const ComputeKernel mulAddInteger = arithmeticKernel<Ops, kAccumulators, 0, 0, kIntegerChains>(
    Isa::avx, "AVX multiply/add with integer work");
constinit const MemoryKernel memory{Isa::avx, "AVX", &memoryPass<Ops>};

}  // namespace calyra::workloads::avx
