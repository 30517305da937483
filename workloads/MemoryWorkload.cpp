// The memory workload memwl: mapped blocks, one streaming thread per processor, throughput lines.
#include "workloads/MemoryWorkload.h"

#include <sys/mman.h>

#include <algorithm>
#include <atomic>
#include <cinttypes>
#include <latch>
#include <limits>
#include <numeric>
#include <system_error>
#include <thread>
#include <vector>

#include "workloads/CommandLine.h"
#include "workloads/DataPattern.h"
#include "workloads/ExitStatus.h"
#include "workloads/ExtendedTest.h"
#include "workloads/Kernels.h"
#include "workloads/NormalPriority.h"
#include "workloads/Output.h"
#include "workloads/ParentWatch.h"
#include "workloads/Pinning.h"
#include "workloads/Throttle.h"
#include "workloads/Timing.h"

namespace calyra::workloads {
namespace {

constexpr const char* kProgram = "memwl";
constexpr int kExitMismatches = 3;  // a timed extended test that found bad words
constexpr std::size_t kBytesPerMiB = std::size_t{1} << 20;
constexpr double kBytesPerMB = 1e6;  // rates count 10^6 bytes of data actually read or written
// Read/write mixes take turns between their read and their write stream in runs of at least this
// many lines (2 KiB): single lines leave both streams a tenth slower, half pages and more starve
// one stream while the other runs.
constexpr std::size_t kMinimumRunLines = 32;
// One thread for each of the two processors on the command line, group0/bit0 and group1/bit1.
constexpr std::size_t kMaxThreads = 2;
// Traffic between two throttle pauses and two counter updates: 16384 lines, 1 MiB, long enough
// that the prefetchers' restart after each pause costs little.
constexpr std::size_t kChunkLines = 16384;
// Passed as a run length, SIZE_MAX makes ReadPartLines give the other stream nothing, so a single
// operation keeps one stream through the whole chunk.
constexpr std::size_t kWholeChunk = std::numeric_limits<std::size_t>::max();

// Owns one anonymous private mapping. Data() stays nullptr when mmap fails, and RunMemoryWorkload
// checks for that. The class cannot be copied, so munmap runs exactly once.
class MappedBlock {
 public:
  explicit MappedBlock(std::size_t bytes) : bytes_(bytes) {
    void* memory = mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (memory == MAP_FAILED) return;
    data_ = static_cast<std::byte*>(memory);
    madvise(memory, bytes, MADV_HUGEPAGE);  // fewer TLB misses; a hint only
  }
  ~MappedBlock() {
    if (data_ != nullptr) munmap(data_, bytes_);
  }
  MappedBlock(const MappedBlock&) = delete;
  MappedBlock& operator=(const MappedBlock&) = delete;
  std::byte* Data() const { return data_; }
  std::size_t Bytes() const { return bytes_; }

 private:
  std::size_t bytes_;
  std::byte* data_ = nullptr;
};

// Aligned to 64 so that each thread's counters sit on their own cache line, away from the other
// worker's updates. All access is relaxed: these are tallies read for reports, not signals between
// threads.
struct alignas(64) WorkerStats {
  std::atomic<std::uint64_t> bytesRead{0};
  std::atomic<std::uint64_t> bytesWritten{0};
  std::atomic<std::uint64_t> passes{0};
  std::atomic<std::uint64_t> mismatches{0};
};

struct Counts {
  std::uint64_t read = 0;
  std::uint64_t written = 0;
  std::uint64_t Total() const { return read + written; }
};

Counts CountsOf(const WorkerStats& stats) {
  return {stats.bytesRead.load(std::memory_order_relaxed),
          stats.bytesWritten.load(std::memory_order_relaxed)};
}

// Example: 2,000,000,000 bytes over 2 s gives 2000 / 2 = 1000 MB/s.
double MegabytesPerSecond(std::uint64_t bytes, double seconds) {
  return bytes / kBytesPerMB / seconds;
}

// Lines taken in turn from the read stream and the write stream of a chunk, in the proportion of
// the shares; a single operation has one stream through the whole chunk.
struct Runs {
  std::size_t read;
  std::size_t write;
};

// Reduces the two percentages by their gcd and scales them so the shorter run reaches
// kMinimumRunLines. Example: 70/30 has gcd 10, giving 7:3. The shorter run is 3, so scale = (32 +
// 2) / 3 = 11, and the runs become 77 and 33 lines.
Runs RunsFor(const MemArgs& args) {
  if (args.writePercent == 0) return {kWholeChunk, 0};
  if (args.readPercent == 0) return {0, kWholeChunk};
  const int divisor = std::gcd(args.readPercent, args.writePercent);
  const auto read = static_cast<std::size_t>(args.readPercent / divisor);
  const auto write = static_cast<std::size_t>(args.writePercent / divisor);
  const std::size_t shorter = std::min(read, write);
  const std::size_t scale = (kMinimumRunLines + shorter - 1) / shorter;
  return {read * scale, write * scale};
}

const char* OperationName(const MemArgs& args) {
  // A nonzero extreme overrides the operation, since VerifyForever replaces Stream.
  if (args.extreme != 0) return "extended (write, read back, verify)";
  switch (args.operation) {
    case MemOperation::kRead:
      return "read";
    case MemOperation::kWrite:
      return "write";
    case MemOperation::kReadWrite:
      return "read/write";
  }
  return "unknown";
}

// touched counts down once per started worker after its first touch. go has a count of 1, and the
// main thread releases it once so that all workers start together after the timed touch. Workers
// poll stop between chunks or passes.
struct Shared {
  const MemArgs& args;
  const MemoryKernel& kernel;
  std::latch touched;
  std::latch go{1};
  std::atomic<bool> stop{false};
};

void Stream(Shared& shared, const MappedBlock& block, const std::uint64_t* tile,
            WorkerStats& stats) {
  const MemArgs& args = shared.args;
  const std::size_t stride = static_cast<std::size_t>(args.stride);
  // One 64-byte line is accessed every stride bytes. For example, a 256 MiB block at stride 128
  // gives 2,097,152 lines, so only half of its lines are touched.
  const std::size_t blockLines = block.Bytes() / stride;
  const Runs runs = RunsFor(args);
  // For a mix, the chunk is rounded up to whole read+write groups so every full chunk keeps the
  // proportion. Runs of 77 and 33 give a group of 110, and chunkLines = 149 × 110 = 16,390.
  const std::size_t group =
      runs.read == kWholeChunk || runs.write == kWholeChunk ? 1 : runs.read + runs.write;
  const std::size_t chunkLines = (kChunkLines + group - 1) / group * group;
  const auto* tileBytes = reinterpret_cast<const std::byte*>(tile);
  Throttle throttle(args.delay, args.operation, Clock::now());
  std::uint64_t checksum = 0;
  std::size_t position = 0;
  while (!shared.stop.load(std::memory_order_relaxed)) {
    // The last chunk before the wrap may be shorter; ReadPartLines still splits it in proportion.
    const std::size_t lines = std::min(chunkLines, blockLines - position);
    const Clock::time_point before = Clock::now();
    const MemoryPassResult result = shared.kernel.run(
        {block.Data() + position * stride, lines, stride, runs.read, runs.write, tileBytes});
    const Clock::time_point after = Clock::now();
    // The throttle gets the bytes moved, 64 per line whatever the stride, and the time the pass
    // took. Any pause it asks for is spun, not slept, and what SpinFor returns is handed back
    // through Paused.
    const Clock::duration pause = throttle.PauseAfter(lines * kLineBytes, after - before, after);
    if (pause > Clock::duration::zero()) throttle.Paused(SpinFor(pause));
    checksum ^= result.checksum;
    // linesRead comes from the kernel, and every other line of the chunk counts as written.
    stats.bytesRead.fetch_add(result.linesRead * kLineBytes, std::memory_order_relaxed);
    stats.bytesWritten.fetch_add((lines - result.linesRead) * kLineBytes,
                                 std::memory_order_relaxed);
    position += lines;
    if (position == blockLines) position = 0;
  }
  // Keeps the loads alive: the compiler sees the checksum used.
  asm volatile("" : : "r"(checksum));
}

// Each pass writes, reads back and compares the whole block as 64-bit words. Both byte counters
// are charged the full block size per pass.
void VerifyForever(Shared& shared, const MappedBlock& block, int thread, WorkerStats& stats) {
  const std::span<std::uint64_t> words(reinterpret_cast<std::uint64_t*>(block.Data()),
                                       block.Bytes() / sizeof(std::uint64_t));
  const MismatchReport report = [thread](const std::uint64_t* address, std::uint64_t expected,
                                         std::uint64_t found) {
    Say("%s: thread %d: mismatch at 0x%016" PRIxPTR ": expected 0x%016" PRIx64
        ", found 0x%016" PRIx64,
        kProgram, thread, reinterpret_cast<std::uintptr_t>(address), expected, found);
  };
  DataPattern pattern{shared.args.data, 0};
  while (!shared.stop.load(std::memory_order_relaxed)) {
    // A new random pattern every pass, so that data left over from the last pass cannot pass.
    pattern.seed = stats.passes.load(std::memory_order_relaxed) + 1;
    const std::uint64_t mismatches = VerifyBlock(words, pattern, report);
    stats.mismatches.fetch_add(mismatches, std::memory_order_relaxed);
    stats.bytesWritten.fetch_add(block.Bytes(), std::memory_order_relaxed);
    stats.bytesRead.fetch_add(block.Bytes(), std::memory_order_relaxed);
    stats.passes.fetch_add(1, std::memory_order_relaxed);
  }
}

// The thread pins itself before filling the tile and touching the block, so the rest of its work
// runs on the chosen processor. The tile seed thread + 1 gives the two threads different random
// data.
void Worker(Shared& shared, int thread, int group, int bit, const MappedBlock& block,
            WorkerStats& stats) {
  PinOrSay(kProgram, group, bit);
  alignas(64) std::uint64_t tile[kTileLines * kLineBytes / sizeof(std::uint64_t)];
  FillTile(DataPattern{shared.args.data, static_cast<std::uint64_t>(thread) + 1}, tile);
  // Touching on the pinned thread also places the pages on its own memory node.
  shared.kernel.run({block.Data(), block.Bytes() / kLineBytes, kLineBytes, 0, kWholeChunk,
                     reinterpret_cast<const std::byte*>(tile)});
  // Counting down before waiting on go lets the main thread time the touch of all blocks.
  shared.touched.count_down();
  shared.go.wait();
  if (shared.args.extreme != 0) {
    VerifyForever(shared, block, thread, stats);
  } else {
    Stream(shared, block, tile, stats);
  }
}

// Keeps separate baselines for progress and bandwidth lines, so each line reports the rate since
// its own previous line.
class Reporter {
 public:
  Reporter(const MemArgs& args, std::span<const WorkerStats> stats, Clock::time_point start)
      : args_(args), stats_(stats), start_(start), lastProgress_(start), lastBandwidth_(start) {
    Snapshot(progressCounts_);
    Snapshot(bandwidthCounts_);
  }

  void Progress(Clock::time_point now) {
    std::vector<Counts> counts;
    Snapshot(counts);
    const double seconds = ToSeconds(now - lastProgress_);
    Counts delta;
    for (std::size_t t = 0; t < counts.size(); ++t) {
      delta.read += counts[t].read - progressCounts_[t].read;
      delta.written += counts[t].written - progressCounts_[t].written;
    }
    const double elapsed = ToSeconds(now - start_);
    const double total = MegabytesPerSecond(delta.Total(), seconds);
    if (args_.extreme != 0) {
      std::uint64_t passes = 0;
      std::uint64_t mismatches = 0;
      for (const WorkerStats& s : stats_) {
        passes += s.passes.load(std::memory_order_relaxed);
        mismatches += s.mismatches.load(std::memory_order_relaxed);
      }
      Say("%s: %.0f s, %.1f MB/s, %" PRIu64 " passes verified, %" PRIu64 " mismatches", kProgram,
          elapsed, total, passes, mismatches);
    } else if (args_.operation == MemOperation::kReadWrite) {
      Say("%s: %.0f s, %.1f MB/s (read %.1f MB/s, write %.1f MB/s)", kProgram, elapsed, total,
          MegabytesPerSecond(delta.read, seconds), MegabytesPerSecond(delta.written, seconds));
    } else {
      Say("%s: %.0f s, %.1f MB/s", kProgram, elapsed, total);
    }
    progressCounts_ = std::move(counts);
    lastProgress_ = now;
  }

  void Bandwidth(Clock::time_point now) {
    std::vector<Counts> counts;
    Snapshot(counts);
    const double seconds = ToSeconds(now - lastBandwidth_);
    std::string perThread;
    std::uint64_t total = 0;
    for (std::size_t t = 0; t < counts.size(); ++t) {
      // A thread's bandwidth adds its read and written bytes.
      const std::uint64_t bytes = counts[t].Total() - bandwidthCounts_[t].Total();
      total += bytes;
      perThread += FormatText(", thread %zu %.1f MB/s", t, MegabytesPerSecond(bytes, seconds));
    }
    Say("%s: bandwidth %.1f MB/s%s", kProgram, MegabytesPerSecond(total, seconds),
        perThread.c_str());
    bandwidthCounts_ = std::move(counts);
    lastBandwidth_ = now;
  }

 private:
  // Counts keep the order of stats_, so index t in old and new snapshots is the same thread.
  void Snapshot(std::vector<Counts>& counts) const {
    counts.clear();
    for (const WorkerStats& s : stats_) counts.push_back(CountsOf(s));
  }

  const MemArgs& args_;
  std::span<const WorkerStats> stats_;
  Clock::time_point start_;
  Clock::time_point lastProgress_;
  Clock::time_point lastBandwidth_;
  std::vector<Counts> progressCounts_;
  std::vector<Counts> bandwidthCounts_;
};

}  // namespace

int RunMemoryWorkload(std::span<const char* const> argv) {
  DropInheritedPriority();
  if (!WatchController(kProgram)) return kExitStartFailure;
  MemArgs args;
  std::string error;
  if (!ParseMemArgs(argv, args, error)) {
    Complain("%s: %s", kProgram, error.c_str());
    return kExitCommandLine;
  }
  const MemoryKernel* kernel = PickKernel(MemoryKernels(), DetectCpuFeatures());
  if (kernel == nullptr) {
    Complain("%s: this processor has no SSE2", kProgram);
    return kExitStartFailure;
  }
  // The same group and bit for both processors means one thread; any difference means two.
  const bool oneProcessor = args.group0 == args.group1 && args.bit0 == args.bit1;
  const std::size_t threads = oneProcessor ? 1 : kMaxThreads;
  // Flat processor numbers, used only in the start-up line.
  const int cpu0 = args.group0 * kProcessorsPerGroup + args.bit0;
  const int cpu1 = args.group1 * kProcessorsPerGroup + args.bit1;
  Say("%s: %s test, %s, package %d core %d, processors %d and %d (%zu thread%s), %d MB per thread, "
      "stride %d, %s data, delay %d",
      kProgram, OperationName(args), kernel->description, args.package, args.core, cpu0, cpu1,
      threads, threads == 1 ? "" : "s", args.blockMiB, args.stride, DataKindName(args.data),
      args.delay);

  const std::size_t blockBytes = static_cast<std::size_t>(args.blockMiB) * kBytesPerMiB;
  // Blocks are mapped before any thread starts. On failure the early return destroys the vector,
  // which unmaps the blocks already made.
  std::vector<std::unique_ptr<MappedBlock>> blocks;
  for (std::size_t t = 0; t < threads; ++t) {
    blocks.push_back(std::make_unique<MappedBlock>(blockBytes));
    if (blocks.back()->Data() == nullptr) {
      Complain("%s: cannot allocate %d MB for thread %zu", kProgram, args.blockMiB, t);
      return kExitStartFailure;
    }
  }

  // touched starts at the planned thread count, so its wait ends only when every planned worker
  // has counted down.
  Shared shared{args, *kernel, std::latch(static_cast<std::ptrdiff_t>(threads))};
  std::vector<WorkerStats> stats(threads);
  std::vector<std::thread> workers;
  const Clock::time_point touchStart = Clock::now();
  const int groups[kMaxThreads] = {args.group0, args.group1};
  const int bits[kMaxThreads] = {args.bit0, args.bit1};
  for (std::size_t t = 0; t < threads; ++t) {
    try {
      workers.emplace_back(Worker, std::ref(shared), static_cast<int>(t), groups[t], bits[t],
                           std::cref(*blocks[t]), std::ref(stats[t]));
    } catch (const std::system_error& error) {
      // At the user's process limit: the load runs on the threads that did start, if any.
      if (workers.empty()) {
        Complain("%s: cannot start a thread (%s)", kProgram, error.code().message().c_str());
        return kExitStartFailure;
      }
      Say("%s: cannot start thread %zu (%s); running with %zu", kProgram, t,
          error.code().message().c_str(), workers.size());
      // Counts down for thread t and every later one that will never start. Example: threads = 2
      // and t = 1 gives one count, so touched.wait cannot block forever. The unused stats entry
      // reports zeros.
      shared.touched.count_down(static_cast<std::ptrdiff_t>(threads - t));
      break;
    }
  }
  shared.touched.wait();
  // Rates and the deadline are measured from here, so the touch time is left out of both.
  const Clock::time_point start = Clock::now();
  Say("%s: touched %zu x %d MB in %.3f s", kProgram, threads, args.blockMiB,
      ToSeconds(start - touchStart));
  // Built before go is released, so its baselines come before any streaming is counted.
  Reporter reporter(args, stats, start);
  shared.go.count_down();

  Periodic progress(kProgressInterval, start);
  // An interval of 0 leaves only the 5-second progress lines.
  const bool showBandwidth = args.bandwidth != 0 && args.bandwidthInterval > 0;
  // With bandwidth lines off, this Periodic is built but never consulted.
  Periodic bandwidth(std::chrono::seconds(showBandwidth ? args.bandwidthInterval : 1), start);
  const Clock::time_point deadline =
      args.seconds > 0 ? start + std::chrono::seconds(args.seconds) : Clock::time_point::max();
  for (;;) {
    Clock::time_point wake = std::min(progress.Next(), deadline);
    if (showBandwidth) wake = std::min(wake, bandwidth.Next());
    // Sleeps until the earliest of the next progress line, the next bandwidth line and the
    // deadline.
    SleepUntil(wake);
    const Clock::time_point now = Clock::now();
    if (now >= deadline) break;
    if (progress.Due(now)) reporter.Progress(now);
    if (showBandwidth && bandwidth.Due(now)) reporter.Bandwidth(now);
  }

  // Each worker sees stop after its current chunk or verify pass, then returns, so the joins wait
  // at most that long.
  shared.stop.store(true, std::memory_order_relaxed);
  for (std::thread& w : workers) w.join();
  // A last progress line covers the stretch since the previous one.
  reporter.Progress(Clock::now());
  std::uint64_t mismatches = 0;
  for (const WorkerStats& s : stats) mismatches += s.mismatches.load(std::memory_order_relaxed);
  // Only VerifyForever adds mismatches, so streaming runs always return kExitDone here.
  return mismatches == 0 ? kExitDone : kExitMismatches;
}

}  // namespace calyra::workloads
