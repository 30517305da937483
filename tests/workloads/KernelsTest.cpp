// Tests of kernel choice and of what the compute and memory kernels do.
#include "workloads/Kernels.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "workloads/DataPattern.h"

namespace calyra::workloads {
namespace {

// Each compute kernel runs this many iterations, and the integer reference chains below advance
// the same number of steps, so both sides must use this one value.
constexpr std::uint64_t kIterations = 20000;
// Each reference chain steps as x = x * kLcgMultiplier + kLcgIncrement in unsigned 64-bit
// arithmetic, which wraps modulo 2^64.
constexpr std::uint64_t kLcgMultiplier = 6364136223846793005ULL;
constexpr std::uint64_t kLcgIncrement = 1442695040888963407ULL;
// The chains start at 1, 2, 3 and 4, and their final values are XORed into the one number that
// kernels with integer work must leave in the sink.
constexpr std::size_t kIntegerChains = 4;

// Puts the three compute tables into one list, in table order, so that one loop can run every
// compute kernel.
std::vector<const ComputeKernel*> AllComputeKernels() {
  std::vector<const ComputeKernel*> all;
  for (auto table : {FmaRegisterKernels(), FmaOperandKernels(), MixedIntegerKernels()}) {
    for (const ComputeKernel* kernel : table) all.push_back(kernel);
  }
  return all;
}

TEST(KernelChoice, TakesTheWidestInstructionSetEachWorkloadMayUse) {
  CpuFeatures sse2Only{.sse2 = true};
  CpuFeatures avxOnly{.sse2 = true, .avx = true};
  CpuFeatures avx2{.sse2 = true, .avx = true, .avx2 = true, .fma = true};
  CpuFeatures avx512{.sse2 = true, .avx = true, .avx2 = true, .fma = true, .avx512f = true};
  EXPECT_EQ(PickKernel(FmaRegisterKernels(), avx512)->isa, Isa::kAvx512);
  EXPECT_EQ(PickKernel(FmaRegisterKernels(), avx2)->isa, Isa::kAvx2Fma);
  EXPECT_EQ(PickKernel(FmaOperandKernels(), avxOnly)->isa, Isa::kAvx);
  // No entry of the FMA register table runs on SSE2 alone, so PickKernel returns nullptr here
  // rather than an unsupported kernel.
  EXPECT_EQ(PickKernel(FmaRegisterKernels(), sse2Only), nullptr);
  // corewl1 never uses FMA or AVX-512, whatever the processor has.
  EXPECT_EQ(PickKernel(MixedIntegerKernels(), avx512)->isa, Isa::kAvx);
  EXPECT_EQ(PickKernel(MixedIntegerKernels(), sse2Only)->isa, Isa::kSse2);
  EXPECT_EQ(PickKernel(MemoryKernels(), avx512)->isa, Isa::kAvx512);
  EXPECT_EQ(PickKernel(MemoryKernels(), sse2Only)->isa, Isa::kSse2);
  // AVX-512 without FMA (no such processor is known) must not select an FMA kernel.
  CpuFeatures avx512NoFma = avx512;
  avx512NoFma.fma = false;
  // Without fma, the AVX-512 and AVX2+FMA entries are both passed over and the choice falls to
  // plain AVX.
  EXPECT_EQ(PickKernel(FmaRegisterKernels(), avx512NoFma)->isa, Isa::kAvx);
}

TEST(ComputeKernels, AccumulatorsStayNormalAndIntegerChainsAdvance) {
  const CpuFeatures features = DetectCpuFeatures();
  std::vector<float> l1(4096), l2(32768);
  // The operands cycle through ten values from 0.999 (i % 10 == 0) to 0.9999 (i % 10 == 9).
  for (std::size_t i = 0; i < l1.size(); ++i) l1[i] = 0.999f + 0.0001f * (i % 10);
  for (std::size_t i = 0; i < l2.size(); ++i) l2[i] = 0.999f + 0.0001f * (i % 10);
  const ComputeOperands operands{l1.data(), l1.size(), l2.data(), l2.size()};
  std::uint64_t expectedInteger = 0;
  for (std::uint64_t c = 0; c < kIntegerChains; ++c) {
    std::uint64_t x = c + 1;
    for (std::uint64_t n = 0; n < kIterations; ++n) x = x * kLcgMultiplier + kLcgIncrement;
    expectedInteger ^= x;
  }
  for (const ComputeKernel* kernel : AllComputeKernels()) {
    // Kernels that need an instruction set the host lacks are skipped, so an older processor
    // checks fewer kernels.
    if (!IsaSupported(kernel->isa, features)) continue;
    SCOPED_TRACE(kernel->description);
    ComputeSink sink;
    kernel->run(operands, kIterations, sink);
    // The sink is the sum of every accumulator lane, each between 0.1 and 1.
    const double lanes = static_cast<double>(kernel->flopsPerIteration / 2);
    // isnormal rejects zero, subnormal, infinite and NaN sums.
    EXPECT_TRUE(std::isnormal(sink.value));
    EXPECT_GE(sink.value / lanes, 0.1 * 0.99);
    EXPECT_LE(sink.value / lanes, 1.0 * 1.01);
    if (kernel->integerOpsPerIteration > 0) {
      EXPECT_EQ(sink.integer, expectedInteger);
    }
  }
}

// A 64 KiB buffer of distinct words, aligned for the widest vectors.
struct Buffer {
  static constexpr std::size_t kWords = 8192;
  // With 8192 words of 8 bytes, the buffer is 64 KiB. The 64-byte alignment lets every line at a
  // multiple of kLineBytes start on a vector boundary.
  alignas(64) std::uint64_t words[kWords];
  Buffer() {
    // The fixed seed gives every Buffer the same contents, so a freshly built Buffer shows what an
    // untouched line held.
    const DataPattern pattern{DataKind::kRandom, 7};
    for (std::size_t i = 0; i < kWords; ++i) words[i] = pattern.Word(i);
  }
  std::byte* Bytes() { return reinterpret_cast<std::byte*>(words); }
  // Takes a byte offset and turns it into a word pointer. For example, offset 128 gives words +
  // 16; a remainder below 8 bytes is dropped.
  const std::uint64_t* Line(std::size_t offset) const {
    return words + offset / sizeof(std::uint64_t);
  }
};

constexpr std::size_t kLineWords = kLineBytes / sizeof(std::uint64_t);

struct Tile {
  alignas(64) std::uint64_t words[kTileLines * kLineWords];
  // Write passes copy from this tile. The checks below expect written line k to equal tile line k
  // % kTileLines.
  Tile() { FillTile(DataPattern{DataKind::kRandom, 99}, words); }
  const std::byte* Bytes() const { return reinterpret_cast<const std::byte*>(words); }
};

std::uint64_t XorOfLine(const std::uint64_t* line) {
  std::uint64_t x = 0;
  for (std::size_t w = 0; w < kLineWords; ++w) x ^= line[w];
  return x;
}

TEST(MemoryKernels, ReadWriteAndMixedPassesTouchExactlyTheirLines) {
  const CpuFeatures features = DetectCpuFeatures();
  const Tile tile;
  constexpr std::size_t kStride = 128;
  constexpr std::size_t kLines = 48;  // 6 KiB spread over 12 KiB
  for (const MemoryKernel* kernel : MemoryKernels()) {
    if (!IsaSupported(kernel->isa, features)) continue;
    SCOPED_TRACE(kernel->description);

    Buffer read;
    std::uint64_t expected = 0;
    for (std::size_t k = 0; k < kLines; ++k) expected ^= XorOfLine(read.Line(k * kStride));
    MemoryPassResult result =
        kernel->run({read.Bytes(), kLines, kStride, SIZE_MAX, 0, tile.Bytes()});
    // The checksum is the XOR of every word of every line read.
    EXPECT_EQ(result.checksum, expected);
    EXPECT_EQ(result.linesRead, kLines);

    Buffer written;
    const Buffer original;
    // Here the shares are reversed, 0 against SIZE_MAX, so every line is written and none is read.
    result = kernel->run({written.Bytes(), kLines, kStride, 0, SIZE_MAX, tile.Bytes()});
    EXPECT_EQ(result.linesRead, 0u);
    for (std::size_t offset = 0; offset < sizeof(written.words); offset += kLineBytes) {
      // Every line of the buffer is checked, not just the targets. For example, offset 256 is
      // target k = 2, while offset 64 lies between strides and must keep its original words.
      const bool target = offset % kStride == 0 && offset / kStride < kLines;
      const std::uint64_t* want = target ? tile.words + (offset / kStride % kTileLines) * kLineWords
                                         : original.Line(offset);
      ASSERT_EQ(std::memcmp(written.Line(offset), want, kLineBytes), 0) << "offset " << offset;
    }

    // One line read for three written: the first quarter is read, the rest written.
    Buffer mixed;
    expected = 0;
    // With a stride of kLineBytes the lines are contiguous, and the 12 lines of the first quarter
    // are the ones read.
    for (std::size_t k = 0; k < kLines / 4; ++k) expected ^= XorOfLine(mixed.Line(k * kLineBytes));
    result = kernel->run({mixed.Bytes(), kLines, kLineBytes, 1, 3, tile.Bytes()});
    EXPECT_EQ(result.checksum, expected);
    EXPECT_EQ(result.linesRead, kLines / 4);
    for (std::size_t k = 0; k < kLines; ++k) {
      const std::uint64_t* want =
          k < kLines / 4 ? original.Line(k * kLineBytes) : tile.words + k % kTileLines * kLineWords;
      ASSERT_EQ(std::memcmp(mixed.Line(k * kLineBytes), want, kLineBytes), 0) << "line " << k;
    }
    // A pass that is not a whole number of turns keeps the share, rounded down for reading.
    EXPECT_EQ(kernel->run({mixed.Bytes(), kLines + 2, kLineBytes, 1, 3, tile.Bytes()}).linesRead,
              kLines / 4);
    // Ten lines at 7:3 make exactly one turn, so 7 are read.
    EXPECT_EQ(kernel->run({mixed.Bytes(), 10, kLineBytes, 7, 3, tile.Bytes()}).linesRead, 7u);
  }
}

}  // namespace
}  // namespace calyra::workloads
