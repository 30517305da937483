// Kernel bodies instantiated once per instruction set by the Isa*.cpp files.
#pragma once
// Kernel bodies, instantiated once per instruction set by the isa_*.cpp files. Each of those files
// is compiled with its own instruction-set flags and supplies an `Ops` struct of intrinsics. Every
// template here has internal linkage and uses no standard-library inline code, so nothing built
// with a wide instruction set can be picked by the linker for baseline callers.

#include <cstddef>
#include <cstdint>

#include "workloads/KernelTypes.h"

namespace calyra::workloads {
namespace {

// acc = acc * scale + offset converges to offset / (1 - scale) = 1: operands stay normal, never
// denormal or infinite, however long the kernel runs.
constexpr float kStart = 1.0f;
constexpr float kScale = 0.9999f;
constexpr float kOffset = 1.0e-4f;

// Integer chains are 64-bit linear congruential steps (multiply and add).
constexpr std::uint64_t kLcgMultiplier = 6364136223846793005ULL;
constexpr std::uint64_t kLcgIncrement = 1442695040888963407ULL;

// kAcc independent accumulators hide the latency of the multiply-add; kL1 and kL2 of them take
// their factor from the L1- and L2-sized operand arrays instead of a register; kInt integer chains
// run beside the vector work on the scalar ports.
template <class Ops, int kAcc, int kL1, int kL2, int kInt>
void Arithmetic(const ComputeOperands& operands, std::uint64_t iterations, ComputeSink& sink) {
  using V = typename Ops::Float;
  constexpr int kLanes = sizeof(V) / sizeof(float);
  constexpr int kRegister = kAcc - kL1 - kL2;
  static_assert(kRegister >= 0);

  V acc[kAcc];
  for (int i = 0; i < kAcc; ++i) acc[i] = Ops::Set1(kStart);
  const V scale = Ops::Set1(kScale);
  const V offset = Ops::Set1(kOffset);
  std::uint64_t chain[kInt > 0 ? kInt : 1];
  for (int c = 0; c < kInt; ++c) chain[c] = static_cast<std::uint64_t>(c) + 1;

  const std::size_t l1Mask = operands.l1Floats - 1;
  const std::size_t l2Mask = operands.l2Floats - 1;
  std::size_t l1 = 0;
  std::size_t l2 = 0;
  for (std::uint64_t n = 0; n < iterations; ++n) {
#pragma GCC unroll 32
    for (int i = 0; i < kRegister; ++i) acc[i] = Ops::MulAdd(acc[i], scale, offset);
#pragma GCC unroll 32
    for (int i = 0; i < kL1; ++i) {
      const V factor =
          Ops::Load(operands.l1 + ((l1 + static_cast<std::size_t>(i * kLanes)) & l1Mask));
      acc[kRegister + i] = Ops::MulAdd(acc[kRegister + i], factor, offset);
    }
#pragma GCC unroll 32
    for (int i = 0; i < kL2; ++i) {
      const V factor =
          Ops::Load(operands.l2 + ((l2 + static_cast<std::size_t>(i * kLanes)) & l2Mask));
      acc[kRegister + kL1 + i] = Ops::MulAdd(acc[kRegister + kL1 + i], factor, offset);
    }
    if constexpr (kL1 > 0) l1 = (l1 + kL1 * kLanes) & l1Mask;
    if constexpr (kL2 > 0) l2 = (l2 + kL2 * kLanes) & l2Mask;
#pragma GCC unroll 8
    for (int c = 0; c < kInt; ++c) {
      chain[c] = chain[c] * kLcgMultiplier + kLcgIncrement;
      // Keeps each chain in a general register: the integer work must not turn into vector work.
      asm volatile("" : "+r"(chain[c]));
    }
  }

  V total = acc[0];
  for (int i = 1; i < kAcc; ++i) total = Ops::Add(total, acc[i]);
  alignas(64) float lanes[kLanes];
  Ops::Store(lanes, total);
  float value = 0.0f;
  for (int i = 0; i < kLanes; ++i) value += lanes[i];
  std::uint64_t integer = 0;
  for (int c = 0; c < kInt; ++c) integer ^= chain[c];
  sink.value = value;
  sink.integer = integer;
}

// Descriptor of one instantiation: a multiply-add counts as two floating-point operations, an
// integer chain step as two integer operations.
template <class Ops, int kAcc, int kL1, int kL2, int kInt>
constexpr ComputeKernel ArithmeticKernel(Isa isa, const char* description) {
  constexpr std::uint64_t kLanes = sizeof(typename Ops::Float) / sizeof(float);
  return ComputeKernel{isa, description, &Arithmetic<Ops, kAcc, kL1, kL2, kInt>, kAcc * kLanes * 2,
                       kInt * 2};
}

// Lines of the read part of a pass: the share readRun / (readRun + writeRun) of all its lines.
inline std::size_t ReadPartLines(const MemoryPass& pass) {
  if (pass.writeRun == 0) return pass.lines;
  if (pass.readRun == 0) return 0;
  if (pass.readRun == SIZE_MAX) return pass.lines;
  if (pass.writeRun == SIZE_MAX) return 0;
  return pass.lines / (pass.readRun + pass.writeRun) * pass.readRun +
         pass.lines % (pass.readRun + pass.writeRun) * pass.readRun /
             (pass.readRun + pass.writeRun);
}

template <class Ops>
MemoryPassResult RunMemoryPass(const MemoryPass& pass) {
  using M = typename Ops::Bits;
  constexpr std::size_t kPerLine = kLineBytes / sizeof(M);

  M acc[kPerLine];
  for (std::size_t v = 0; v < kPerLine; ++v) acc[v] = Ops::Zero();
  const std::size_t readLines = ReadPartLines(pass);
  // The two parts lie apart like a copy's source and destination: reads and writes that take
  // turns over the same run of lines measured a quarter slower.
  std::size_t r = 0;
  std::size_t w = readLines;
  while (r < readLines || w < pass.lines) {
    const std::size_t readEnd = readLines - r < pass.readRun ? readLines : r + pass.readRun;
    for (; r < readEnd; ++r) {
      const M* line = reinterpret_cast<const M*>(pass.base + r * pass.stride);
#pragma GCC unroll 4
      for (std::size_t v = 0; v < kPerLine; ++v)
        acc[v] = Ops::BitXor(acc[v], Ops::LoadBits(line + v));
    }
    const std::size_t writeEnd = pass.lines - w < pass.writeRun ? pass.lines : w + pass.writeRun;
    for (; w < writeEnd; ++w) {
      M* line = reinterpret_cast<M*>(pass.base + w * pass.stride);
      const M* source = reinterpret_cast<const M*>(pass.tile + (w % kTileLines) * kLineBytes);
#pragma GCC unroll 4
      for (std::size_t v = 0; v < kPerLine; ++v) Ops::StreamCopy(line + v, source + v);
    }
  }
  Ops::Fence();

  alignas(64) std::uint64_t words[kLineBytes / sizeof(std::uint64_t)];
  for (std::size_t v = 0; v < kPerLine; ++v)
    Ops::StoreBits(reinterpret_cast<M*>(words) + v, acc[v]);
  MemoryPassResult result;
  for (std::uint64_t word : words) result.checksum ^= word;
  result.linesRead = readLines;
  return result;
}

}  // namespace
}  // namespace calyra::workloads
