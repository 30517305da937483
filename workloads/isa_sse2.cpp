// SSE2 kernels: the x86-64 baseline, so this file needs no extra flags.
#include <immintrin.h>

#include "workloads/kernel_templates.hpp"

namespace calyra::workloads::sse2 {
namespace {

// 128-bit versions of the same operations: four floats per vector, and mulAdd takes two
// instructions because SSE2 has no fused multiply-add.
struct Ops {
  using Float = __m128;
  using Bits = __m128i;
  static Float set1(float x) { return _mm_set1_ps(x); }
  static Float load(const float* p) { return _mm_loadu_ps(p); }
  // Aligned store: p must be 16-byte aligned, while load accepts any address.
  static void store(float* p, Float v) { _mm_store_ps(p, v); }
  static Float mulAdd(Float a, Float b, Float c) { return _mm_add_ps(_mm_mul_ps(a, b), c); }
  static Float add(Float a, Float b) { return _mm_add_ps(a, b); }
  static Bits zero() { return _mm_setzero_si128(); }
  // The Bits loads, stores and streaming copies all need 16-byte-aligned pointers.
  static Bits loadBits(const Bits* p) { return _mm_load_si128(p); }
  static void storeBits(Bits* p, Bits v) { _mm_store_si128(p, v); }
  static void streamCopy(Bits* to, const Bits* from) { _mm_stream_si128(to, _mm_load_si128(from)); }
  static Bits bitXor(Bits a, Bits b) { return _mm_xor_si128(a, b); }
  static void fence() { _mm_sfence(); }
};

constexpr int kAccumulators = 12;
constexpr int kIntegerChains = 4;

}  // namespace

// This file has only this kernel and the memory kernel, which sit last in their tables as the
// fallback when AVX is absent.
constinit const ComputeKernel mulAddInteger = arithmeticKernel<Ops, kAccumulators, 0, 0, kIntegerChains>(
    Isa::sse2, "SSE2 multiply/add with integer work");
constinit const MemoryKernel memory{Isa::sse2, "SSE2", &memoryPass<Ops>};

}  // namespace calyra::workloads::sse2
