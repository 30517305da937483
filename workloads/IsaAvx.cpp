// AVX kernels without FMA (separate multiply and add); this file alone is compiled with -mavx.
#include <immintrin.h>

#include "workloads/KernelTemplates.h"

namespace calyra::workloads::avx {
namespace {

struct Ops {
  using Float = __m256;
  using Bits = __m256;  // AVX has 256-bit loads, stores and XOR only for floating-point types
  static Float Set1(float x) { return _mm256_set1_ps(x); }
  static Float Load(const float* p) { return _mm256_loadu_ps(p); }
  static void Store(float* p, Float v) { _mm256_store_ps(p, v); }
  static Float MulAdd(Float a, Float b, Float c) { return _mm256_add_ps(_mm256_mul_ps(a, b), c); }
  static Float Add(Float a, Float b) { return _mm256_add_ps(a, b); }
  static Bits Zero() { return _mm256_setzero_ps(); }
  static Bits LoadBits(const Bits* p) { return _mm256_load_ps(reinterpret_cast<const float*>(p)); }
  static void StoreBits(Bits* p, Bits v) { _mm256_store_ps(reinterpret_cast<float*>(p), v); }
  static void StreamCopy(Bits* to, const Bits* from) {
    _mm256_stream_ps(reinterpret_cast<float*>(to), LoadBits(from));
  }
  static Bits BitXor(Bits a, Bits b) { return _mm256_xor_ps(a, b); }
  static void Fence() { _mm_sfence(); }
};

// 16 vector registers: 12 accumulators, two constants and one product in flight; multiply and add
// of latency 3 each on two pipes apiece need 12 independent chains.
constexpr int kAccumulators = 12;
constexpr int kL1Operands = 4;
constexpr int kL2Operands = 2;
constexpr int kIntegerChains = 4;

}  // namespace

constinit const ComputeKernel kMulAddRegister =
    ArithmeticKernel<Ops, kAccumulators, 0, 0, 0>(Isa::kAvx, "AVX multiply/add");
constinit const ComputeKernel kMulAddOperands =
    ArithmeticKernel<Ops, kAccumulators, kL1Operands, kL2Operands, 0>(
        Isa::kAvx, "AVX multiply/add, register and L1/L2 operands");
constinit const ComputeKernel kMulAddInteger =
    ArithmeticKernel<Ops, kAccumulators, 0, 0, kIntegerChains>(
        Isa::kAvx, "AVX multiply/add with integer work");
constinit const MemoryKernel kMemory{Isa::kAvx, "AVX", &RunMemoryPass<Ops>};

}  // namespace calyra::workloads::avx
