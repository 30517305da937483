// Detecting SSE2, AVX, AVX2, FMA and AVX-512 from CPUID and XCR0.
#include "workloads/CpuFeatures.h"

#include <cpuid.h>

#include <cstdint>

namespace calyra::workloads {
namespace {

constexpr unsigned kLeafFeatures = 1;
constexpr unsigned kLeafExtendedFeatures = 7;
constexpr unsigned kEdxSse2 = 1U << 26;
constexpr unsigned kEcxFma = 1U << 12;
constexpr unsigned kEcxOsxsave = 1U << 27;
constexpr unsigned kEcxAvx = 1U << 28;
constexpr unsigned kEbxAvx2 = 1U << 5;
constexpr unsigned kEbxAvx512f = 1U << 16;
// XCR0 state components: SSE and AVX registers; AVX-512 opmask, upper ZMM halves and ZMM16-31.
constexpr std::uint64_t kXcr0Avx = 0x6;
constexpr std::uint64_t kXcr0Avx512 = 0xE0;

std::uint64_t ReadXcr0() {
  unsigned low = 0;
  unsigned high = 0;
  asm volatile("xgetbv" : "=a"(low), "=d"(high) : "c"(0));
  return (static_cast<std::uint64_t>(high) << 32) | low;
}

}  // namespace

CpuFeatures DetectCpuFeatures() {
  CpuFeatures features;
  unsigned eax = 0, ebx = 0, ecx = 0, edx = 0;
  if (!__get_cpuid(kLeafFeatures, &eax, &ebx, &ecx, &edx)) return features;
  features.sse2 = (edx & kEdxSse2) != 0;
  // Wide registers are usable only when the operating system saves them (XSAVE enabled, XCR0).
  const std::uint64_t xcr0 = (ecx & kEcxOsxsave) != 0 ? ReadXcr0() : 0;
  const bool avxState = (xcr0 & kXcr0Avx) == kXcr0Avx;
  const bool avx512State = avxState && (xcr0 & kXcr0Avx512) == kXcr0Avx512;
  features.avx = avxState && (ecx & kEcxAvx) != 0;
  features.fma = features.avx && (ecx & kEcxFma) != 0;
  if (__get_cpuid_count(kLeafExtendedFeatures, 0, &eax, &ebx, &ecx, &edx)) {
    features.avx2 = features.avx && (ebx & kEbxAvx2) != 0;
    features.avx512f = avx512State && (ebx & kEbxAvx512f) != 0;
  }
  return features;
}

}  // namespace calyra::workloads
