// Plain types shared by the instruction-set kernels and their callers.
#pragma once
// Plain types shared by the instruction-set kernels and their callers. This header is included by
// translation units built with wider instruction sets, so it holds no inline code that the linker
// could merge with the baseline build.

#include <cstddef>
#include <cstdint>

namespace calyra::workloads {

// Operand arrays of the arithmetic kernels; counts are powers of two so indices wrap with a mask.
struct ComputeOperands {
  const float* l1 = nullptr;
  std::size_t l1Floats = 0;
  const float* l2 = nullptr;
  std::size_t l2Floats = 0;
};

// Where a kernel leaves its results, so that its work is never optimised away.
struct ComputeSink {
  float value = 0.0f;
  std::uint64_t integer = 0;
};

using ComputeFn = void (*)(const ComputeOperands& operands, std::uint64_t iterations,
                           ComputeSink& sink);

inline constexpr std::size_t kLineBytes = 64;
// Written data is copied from a tile of this many cache lines (4 KiB, stays in L1).
inline constexpr std::size_t kTileLines = 64;

// One stretch of memory traffic: `lines` accesses of one cache line each, `stride` bytes apart.
// The stretch splits into a read part and a written (non-temporal) part in the proportion
// readRun : writeRun, the read part first; the two are walked side by side like a copy's source
// and destination, `readRun` lines of one and then `writeRun` of the other. A run of 0 leaves out
// its part; SIZE_MAX makes the other part empty.
struct MemoryPass {
  std::byte* base = nullptr;
  std::size_t lines = 0;
  std::size_t stride = kLineBytes;
  std::size_t readRun = 0;
  std::size_t writeRun = 0;
  const std::byte* tile = nullptr;
};

struct MemoryPassResult {
  std::uint64_t checksum = 0;
  std::size_t linesRead = 0;
};

using MemoryFn = MemoryPassResult (*)(const MemoryPass& pass);

enum class Isa { kSse2, kAvx, kAvx2Fma, kAvx512 };

struct ComputeKernel {
  Isa isa;
  const char* description;
  ComputeFn run;
  std::uint64_t flopsPerIteration;
  std::uint64_t integerOpsPerIteration;
};

struct MemoryKernel {
  Isa isa;
  const char* description;
  MemoryFn run;
};

// Kernels defined by each instruction-set translation unit.
namespace avx512 {
extern const ComputeKernel kFmaRegister;
extern const ComputeKernel kFmaOperands;
extern const MemoryKernel kMemory;
}  // namespace avx512
namespace avx2 {
extern const ComputeKernel kFmaRegister;
extern const ComputeKernel kFmaOperands;
extern const MemoryKernel kMemory;
}  // namespace avx2
namespace avx {
extern const ComputeKernel kMulAddRegister;
extern const ComputeKernel kMulAddOperands;
extern const ComputeKernel kMulAddInteger;
extern const MemoryKernel kMemory;
}  // namespace avx
namespace sse2 {
extern const ComputeKernel kMulAddInteger;
extern const MemoryKernel kMemory;
}  // namespace sse2

}  // namespace calyra::workloads
