// Reference loops that show what the workloads' instructions reach on this processor.
// Reference loops for bench/workloads: what the workloads' instructions reach on this processor
// when nothing else runs around them (no slicing, no clock reads, no pacing, no counters).
//
//   workload_reference fma  <cpu> <seconds>        register-only FMA of the widest instruction set
//                                                  corewl2 chooses, best of several chain counts
//   workload_reference mix  <cpu> <seconds>        corewl1's instruction mix, back to back
//   workload_reference read <cpu> <seconds> <MiB>  dense sequential read of one block with memwl's
//                                                  own loads
//   workload_reference copy <cpu> <seconds> <MiB>  memcpy from one half of a block to the other
//   workload_reference write <cpu> <seconds> <MiB> non-temporal stores over one block, the fastest
//                                                  of the 128-, 256- and 512-bit stores offered
//
// Prints one line: "<measure>: <rate per wall second> <rate per processor second> <unit> <what>".
// Compute rates are GFLOP/s, memory rates MB/s (10^6 bytes read plus written).

#include <sys/mman.h>
#include <time.h>

#include <immintrin.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <span>
#include <string>
#include <string_view>

#include "workloads/CommandLine.h"
#include "workloads/CpuFeatures.h"
#include "workloads/Kernels.h"
#include "workloads/Pinning.h"

namespace {

using calyra::workloads::Isa;
using Clock = std::chrono::steady_clock;

// The workloads' operand values: acc * 0.9999 + 1e-4 stays near 1, never denormal.
constexpr float kStart = 1.0f;
constexpr float kScale = 0.9999f;
constexpr float kOffset = 1.0e-4f;
constexpr std::uint64_t kLcgMultiplier = 6364136223846793005ULL;
constexpr std::uint64_t kLcgIncrement = 1442695040888963407ULL;
constexpr long long kStoreValue = 0x5a5a5a5a5a5a5a5aLL;

constexpr double kGiga = 1e9;
constexpr double kBytesPerMB = 1e6;
constexpr std::size_t kBytesPerMiB = std::size_t{1} << 20;
constexpr std::size_t kLineBytes = 64;
constexpr std::size_t kTileBytes = 4096;
// Compute loops run in batches of about this long between clock reads.
constexpr double kBatchSeconds = 0.01;
constexpr std::uint64_t kProbeIterations = 1024;
constexpr int kExitUsage = 2;
constexpr int kExitFailure = 1;

double ThreadCpuSeconds() {
  timespec now{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
  return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) * 1e-9;
}

double SecondsSince(Clock::time_point start) {
  return std::chrono::duration<double>(Clock::now() - start).count();
}

// Work done over a stretch of wall time and of this thread's processor time.
struct Measured {
  double work = 0.0;
  double wallSeconds = 0.0;
  double cpuSeconds = 0.0;
  double PerWall() const { return work / wallSeconds; }
  double PerCpu() const { return work / cpuSeconds; }
};

// ---- Register-only multiply-add chains, one template per instruction set ----

#pragma GCC push_options
#pragma GCC target("avx512f,fma")
template <int kChains>
float FmaAvx512(std::uint64_t iterations) {
  __m512 acc[kChains];
  for (int i = 0; i < kChains; ++i) acc[i] = _mm512_set1_ps(kStart);
  const __m512 scale = _mm512_set1_ps(kScale);
  const __m512 offset = _mm512_set1_ps(kOffset);
  for (std::uint64_t n = 0; n < iterations; ++n) {
#pragma GCC unroll 32
    for (int i = 0; i < kChains; ++i) acc[i] = _mm512_fmadd_ps(acc[i], scale, offset);
  }
  __m512 total = acc[0];
  for (int i = 1; i < kChains; ++i) total = _mm512_add_ps(total, acc[i]);
  alignas(64) float lanes[16];
  _mm512_store_ps(lanes, total);
  float sum = 0.0f;
  for (float lane : lanes) sum += lane;
  return sum;
}
#pragma GCC pop_options

#pragma GCC push_options
#pragma GCC target("avx2,fma")
template <int kChains>
float FmaAvx2(std::uint64_t iterations) {
  __m256 acc[kChains];
  for (int i = 0; i < kChains; ++i) acc[i] = _mm256_set1_ps(kStart);
  const __m256 scale = _mm256_set1_ps(kScale);
  const __m256 offset = _mm256_set1_ps(kOffset);
  for (std::uint64_t n = 0; n < iterations; ++n) {
#pragma GCC unroll 32
    for (int i = 0; i < kChains; ++i) acc[i] = _mm256_fmadd_ps(acc[i], scale, offset);
  }
  __m256 total = acc[0];
  for (int i = 1; i < kChains; ++i) total = _mm256_add_ps(total, acc[i]);
  alignas(32) float lanes[8];
  _mm256_store_ps(lanes, total);
  float sum = 0.0f;
  for (float lane : lanes) sum += lane;
  return sum;
}
#pragma GCC pop_options

#pragma GCC push_options
#pragma GCC target("avx")
// Separate multiply and add; with kIntegerChains > 0 it is corewl1's mix of vector and integer
// work.
template <int kChains, int kIntegerChains>
float MulAddAvx(std::uint64_t iterations) {
  __m256 acc[kChains];
  for (int i = 0; i < kChains; ++i) acc[i] = _mm256_set1_ps(kStart);
  const __m256 scale = _mm256_set1_ps(kScale);
  const __m256 offset = _mm256_set1_ps(kOffset);
  std::uint64_t chain[kIntegerChains > 0 ? kIntegerChains : 1];
  for (int c = 0; c < kIntegerChains; ++c) chain[c] = static_cast<std::uint64_t>(c) + 1;
  for (std::uint64_t n = 0; n < iterations; ++n) {
#pragma GCC unroll 32
    for (int i = 0; i < kChains; ++i) acc[i] = _mm256_add_ps(_mm256_mul_ps(acc[i], scale), offset);
#pragma GCC unroll 8
    for (int c = 0; c < kIntegerChains; ++c) {
      chain[c] = chain[c] * kLcgMultiplier + kLcgIncrement;
      asm volatile("" : "+r"(chain[c]));
    }
  }
  __m256 total = acc[0];
  for (int i = 1; i < kChains; ++i) total = _mm256_add_ps(total, acc[i]);
  alignas(32) float lanes[8];
  _mm256_store_ps(lanes, total);
  float sum = 0.0f;
  for (float lane : lanes) sum += lane;
  std::uint64_t integer = 0;
  for (int c = 0; c < kIntegerChains; ++c) integer ^= chain[c];
  return sum + static_cast<float>(integer & 1);
}
#pragma GCC pop_options

// SSE2 is the x86-64 baseline: no target change needed.
template <int kChains, int kIntegerChains>
float MulAddSse2(std::uint64_t iterations) {
  __m128 acc[kChains];
  for (int i = 0; i < kChains; ++i) acc[i] = _mm_set1_ps(kStart);
  const __m128 scale = _mm_set1_ps(kScale);
  const __m128 offset = _mm_set1_ps(kOffset);
  std::uint64_t chain[kIntegerChains > 0 ? kIntegerChains : 1];
  for (int c = 0; c < kIntegerChains; ++c) chain[c] = static_cast<std::uint64_t>(c) + 1;
  for (std::uint64_t n = 0; n < iterations; ++n) {
#pragma GCC unroll 32
    for (int i = 0; i < kChains; ++i) acc[i] = _mm_add_ps(_mm_mul_ps(acc[i], scale), offset);
#pragma GCC unroll 8
    for (int c = 0; c < kIntegerChains; ++c) {
      chain[c] = chain[c] * kLcgMultiplier + kLcgIncrement;
      asm volatile("" : "+r"(chain[c]));
    }
  }
  __m128 total = acc[0];
  for (int i = 1; i < kChains; ++i) total = _mm_add_ps(total, acc[i]);
  alignas(16) float lanes[4];
  _mm_store_ps(lanes, total);
  float sum = 0.0f;
  for (float lane : lanes) sum += lane;
  std::uint64_t integer = 0;
  for (int c = 0; c < kIntegerChains; ++c) integer ^= chain[c];
  return sum + static_cast<float>(integer & 1);
}

struct Loop {
  const char* description;
  float (*run)(std::uint64_t iterations);
  double flopsPerIteration;  // a multiply-add counts two operations per lane
};

constexpr double kFlopsPerMulAdd = 2.0;
constexpr double kLanes512 = 16.0;
constexpr double kLanes256 = 8.0;
constexpr double kLanes128 = 4.0;

// Peak candidates: the widest FMA with several chain counts, as many as the registers hold.
constexpr Loop kFmaAvx512[] = {
    {"AVX-512 FMA, 8 chains", &FmaAvx512<8>, (8 * kLanes512 * kFlopsPerMulAdd)},
    {"AVX-512 FMA, 12 chains", &FmaAvx512<12>, (12 * kLanes512 * kFlopsPerMulAdd)},
    {"AVX-512 FMA, 16 chains", &FmaAvx512<16>, (16 * kLanes512 * kFlopsPerMulAdd)},
    {"AVX-512 FMA, 24 chains", &FmaAvx512<24>, (24 * kLanes512 * kFlopsPerMulAdd)},
};
constexpr Loop kFmaAvx2[] = {
    {"AVX2 FMA, 8 chains", &FmaAvx2<8>, (8 * kLanes256 * kFlopsPerMulAdd)},
    {"AVX2 FMA, 10 chains", &FmaAvx2<10>, (10 * kLanes256 * kFlopsPerMulAdd)},
    {"AVX2 FMA, 12 chains", &FmaAvx2<12>, (12 * kLanes256 * kFlopsPerMulAdd)},
    {"AVX2 FMA, 14 chains", &FmaAvx2<14>, (14 * kLanes256 * kFlopsPerMulAdd)},
};
constexpr Loop kMulAddAvx[] = {
    {"AVX multiply/add, 8 chains", &MulAddAvx<8, 0>, (8 * kLanes256 * kFlopsPerMulAdd)},
    {"AVX multiply/add, 10 chains", &MulAddAvx<10, 0>, (10 * kLanes256 * kFlopsPerMulAdd)},
    {"AVX multiply/add, 12 chains", &MulAddAvx<12, 0>, (12 * kLanes256 * kFlopsPerMulAdd)},
};
// corewl1's mix: 12 multiply/add chains beside 4 integer multiply/add chains.
constexpr int kMixChains = 12;
constexpr int kMixIntegerChains = 4;
constexpr Loop kMixAvx[] = {{"AVX multiply/add, 12 chains, 4 integer chains",
                             &MulAddAvx<kMixChains, kMixIntegerChains>,
                             (kMixChains * kLanes256 * kFlopsPerMulAdd)}};
constexpr Loop kMixSse2[] = {{"SSE2 multiply/add, 12 chains, 4 integer chains",
                              &MulAddSse2<kMixChains, kMixIntegerChains>,
                              (kMixChains * kLanes128 * kFlopsPerMulAdd)}};

volatile float gSink;  // keeps every loop's result alive

Measured TimeLoop(const Loop& loop, double seconds) {
  // A first short run sizes the batches.
  const Clock::time_point probeStart = Clock::now();
  gSink = loop.run(kProbeIterations);
  const double probe = SecondsSince(probeStart);
  const auto batch = static_cast<std::uint64_t>(kProbeIterations * kBatchSeconds /
                                                (probe > 0.0 ? probe : kBatchSeconds)) +
                     1;

  Measured m;
  std::uint64_t iterations = 0;
  const double cpuStart = ThreadCpuSeconds();
  const Clock::time_point start = Clock::now();
  do {
    gSink = loop.run(batch);
    iterations += batch;
  } while (SecondsSince(start) < seconds);
  m.wallSeconds = SecondsSince(start);
  m.cpuSeconds = ThreadCpuSeconds() - cpuStart;
  m.work = static_cast<double>(iterations) * loop.flopsPerIteration / kGiga;
  return m;
}

// The best of the candidates, judged by rate per processor second so that time taken by other
// programs on the same processor does not pick the winner.
int MeasureCompute(const char* measure, std::span<const Loop> loops, double seconds) {
  Measured best;
  const Loop* winner = nullptr;
  const double share = seconds / static_cast<double>(loops.size());
  for (const Loop& loop : loops) {
    const Measured m = TimeLoop(loop, share);
    if (winner == nullptr || m.PerCpu() > best.PerCpu()) {
      best = m;
      winner = &loop;
    }
  }
  std::printf("%s: %.3f %.3f GFLOP/s %s\n", measure, best.PerWall(), best.PerCpu(),
              winner->description);
  return 0;
}

std::span<const Loop> FmaLoopsFor(Isa isa) {
  switch (isa) {
    case Isa::kAvx512:
      return kFmaAvx512;
    case Isa::kAvx2Fma:
      return kFmaAvx2;
    case Isa::kAvx:
      return kMulAddAvx;
    case Isa::kSse2:
      break;
  }
  return {};
}

std::span<const Loop> MixLoopsFor(Isa isa) {
  switch (isa) {
    case Isa::kAvx:
      return kMixAvx;
    case Isa::kSse2:
      return kMixSse2;
    case Isa::kAvx2Fma:
    case Isa::kAvx512:
      break;
  }
  return {};
}

// ---- Memory ----

class Block {
 public:
  explicit Block(std::size_t bytes) : bytes_(bytes) {
    void* memory = mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (memory == MAP_FAILED) return;
    data_ = static_cast<std::byte*>(memory);
    madvise(memory, bytes, MADV_HUGEPAGE);  // as memwl does
    std::memset(data_, 1, bytes);           // touched before timing
  }
  ~Block() {
    if (data_ != nullptr) munmap(data_, bytes_);
  }
  Block(const Block&) = delete;
  Block& operator=(const Block&) = delete;
  std::byte* Data() const { return data_; }
  std::size_t Bytes() const { return bytes_; }

 private:
  std::size_t bytes_;
  std::byte* data_ = nullptr;
};

template <class Pass>
Measured TimePasses(double seconds, Pass pass) {
  Measured m;
  double bytes = 0.0;
  const double cpuStart = ThreadCpuSeconds();
  const Clock::time_point start = Clock::now();
  do {
    bytes += static_cast<double>(pass());
  } while (SecondsSince(start) < seconds);
  m.wallSeconds = SecondsSince(start);
  m.cpuSeconds = ThreadCpuSeconds() - cpuStart;
  m.work = bytes / kBytesPerMB;
  return m;
}

int MeasureRead(double seconds, std::size_t mib) {
  using namespace calyra::workloads;
  const MemoryKernel* kernel = PickKernel(MemoryKernels(), DetectCpuFeatures());
  Block block(mib * kBytesPerMiB);
  if (kernel == nullptr || block.Data() == nullptr) {
    std::fprintf(stderr, "workload_reference: no memory kernel or no %zu MiB block\n", mib);
    return kExitFailure;
  }
  alignas(64) static std::byte tile[kTileBytes];
  std::uint64_t checksum = 0;
  // One call covers the whole block: every line in address order, nothing between them.
  const MemoryPass whole{
      block.Data(), block.Bytes() / kLineBytes, kLineBytes, block.Bytes() / kLineBytes, 0, tile};
  const Measured m = TimePasses(seconds, [&] {
    checksum ^= kernel->run(whole).checksum;
    return block.Bytes();
  });
  asm volatile("" : : "r"(checksum));
  std::printf("read: %.1f %.1f MB/s %s loads, dense sequential read of %zu MiB\n", m.PerWall(),
              m.PerCpu(), kernel->description, mib);
  return 0;
}

int MeasureCopy(double seconds, std::size_t mib) {
  Block block(mib * kBytesPerMiB);
  if (block.Data() == nullptr) {
    std::fprintf(stderr, "workload_reference: no %zu MiB block\n", mib);
    return kExitFailure;
  }
  const std::size_t half = block.Bytes() / 2;
  std::byte* low = block.Data();
  std::byte* high = block.Data() + half;
  bool forward = true;
  // Every pass reads one half and writes the other: both count, as in memwl's read/write rate.
  const Measured m = TimePasses(seconds, [&] {
    if (forward) {
      std::memcpy(high, low, half);
    } else {
      std::memcpy(low, high, half);
    }
    forward = !forward;
    return 2 * half;
  });
  std::printf("copy: %.1f %.1f MB/s memcpy between the halves of %zu MiB\n", m.PerWall(),
              m.PerCpu(), mib);
  return 0;
}

// Non-temporal store loops over the whole block, one per store width. SSE2 is the baseline, so the
// 128-bit store needs no target change.
void StreamStores128(std::byte* data, std::size_t bytes) {
  auto* vectors = reinterpret_cast<__m128i*>(data);
  const __m128i value = _mm_set1_epi64x(kStoreValue);
  for (std::size_t i = 0; i < bytes / sizeof(__m128i); ++i) _mm_stream_si128(vectors + i, value);
  _mm_sfence();
}

#pragma GCC push_options
#pragma GCC target("avx")
void StreamStores256(std::byte* data, std::size_t bytes) {
  auto* vectors = reinterpret_cast<__m256i*>(data);
  const __m256i value = _mm256_set1_epi64x(kStoreValue);
  for (std::size_t i = 0; i < bytes / sizeof(__m256i); ++i) _mm256_stream_si256(vectors + i, value);
  _mm_sfence();
}
#pragma GCC pop_options

#pragma GCC push_options
#pragma GCC target("avx512f")
void StreamStores512(std::byte* data, std::size_t bytes) {
  auto* vectors = reinterpret_cast<__m512i*>(data);
  const __m512i value = _mm512_set1_epi64(kStoreValue);
  for (std::size_t i = 0; i < bytes / sizeof(__m512i); ++i) _mm512_stream_si512(vectors + i, value);
  _mm_sfence();
}
#pragma GCC pop_options

struct StoreLoop {
  const char* width;
  const char* description;
  void (*run)(std::byte* data, std::size_t bytes);
  bool (*available)(const calyra::workloads::CpuFeatures& features);
};

constexpr StoreLoop kStoreLoops[] = {
    {"128-bit", "128-bit non-temporal stores", &StreamStores128,
     [](const calyra::workloads::CpuFeatures&) { return true; }},
    {"256-bit", "256-bit non-temporal stores", &StreamStores256,
     [](const calyra::workloads::CpuFeatures& features) { return features.avx; }},
    {"512-bit", "512-bit non-temporal stores", &StreamStores512,
     [](const calyra::workloads::CpuFeatures& features) { return features.avx512f; }},
};

// The fastest store width this processor offers, judged per wall second as memwl's rate is: the
// limit of one thread's writes that memwl -wb is held to.
int MeasureWrite(double seconds, std::size_t mib) {
  Block block(mib * kBytesPerMiB);
  if (block.Data() == nullptr) {
    std::fprintf(stderr, "workload_reference: no %zu MiB block\n", mib);
    return kExitFailure;
  }
  const calyra::workloads::CpuFeatures features = calyra::workloads::DetectCpuFeatures();
  std::size_t candidates = 0;
  for (const StoreLoop& loop : kStoreLoops) candidates += loop.available(features) ? 1 : 0;
  const double share = seconds / static_cast<double>(candidates);
  Measured best;
  const StoreLoop* winner = nullptr;
  std::string rates;
  for (const StoreLoop& loop : kStoreLoops) {
    if (!loop.available(features)) continue;
    const Measured m = TimePasses(share, [&] {
      loop.run(block.Data(), block.Bytes());
      return block.Bytes();
    });
    char rate[48];
    std::snprintf(rate, sizeof rate, "%s%s %.0f", rates.empty() ? "" : ", ", loop.width,
                  m.PerWall());
    rates += rate;
    if (winner == nullptr || m.PerWall() > best.PerWall()) {
      best = m;
      winner = &loop;
    }
  }
  std::printf("write: %.1f %.1f MB/s %s over %zu MiB (%s MB/s)\n", best.PerWall(), best.PerCpu(),
              winner->description, mib, rates.c_str());
  return 0;
}

int Usage() {
  std::fprintf(stderr,
               "usage: workload_reference fma|mix <cpu> <seconds>\n"
               "       workload_reference read|copy|write <cpu> <seconds> <MiB>\n");
  return kExitUsage;
}

bool ParsePositive(const char* text, double& out) {
  char* end = nullptr;
  out = std::strtod(text, &end);
  return end != text && *end == '\0' && out > 0.0;
}

}  // namespace

int main(int argc, char** argv) {
  using namespace calyra::workloads;
  constexpr int kComputeArgs = 4;
  constexpr int kMemoryArgs = 5;
  if (argc < kComputeArgs) return Usage();
  const std::string_view measure = argv[1];
  char* end = nullptr;
  const long processor = std::strtol(argv[2], &end, 10);
  double seconds = 0.0;
  if (end == argv[2] || *end != '\0' || processor < 0 || !ParsePositive(argv[3], seconds))
    return Usage();

  std::string why;
  if (!PinToProcessor(static_cast<int>(processor / kProcessorsPerGroup),
                      static_cast<int>(processor % kProcessorsPerGroup), why)) {
    std::fprintf(stderr, "workload_reference: %s\n", why.c_str());
    return kExitFailure;
  }

  const CpuFeatures features = DetectCpuFeatures();
  if (measure == "fma" || measure == "mix") {
    if (argc != kComputeArgs) return Usage();
    const bool fma = measure == "fma";
    const ComputeKernel* kernel =
        PickKernel(fma ? FmaRegisterKernels() : MixedIntegerKernels(), features);
    const std::span<const Loop> loops = kernel == nullptr ? std::span<const Loop>{}
                                        : fma             ? FmaLoopsFor(kernel->isa)
                                                          : MixLoopsFor(kernel->isa);
    if (loops.empty()) {
      std::fprintf(stderr, "workload_reference: no reference loop for this processor's kernel\n");
      return kExitFailure;
    }
    return MeasureCompute(argv[1], loops, seconds);
  }
  if (measure == "read" || measure == "copy" || measure == "write") {
    double mib = 0.0;
    if (argc != kMemoryArgs || !ParsePositive(argv[4], mib)) return Usage();
    const auto blockMiB = static_cast<std::size_t>(mib);
    if (measure == "read") return MeasureRead(seconds, blockMiB);
    return measure == "copy" ? MeasureCopy(seconds, blockMiB) : MeasureWrite(seconds, blockMiB);
  }
  return Usage();
}
