// Choosing the processor workload and building the words of the memory workload's line.
#include "orchestration/WorkloadCommandLines.h"

#include "orchestration/TestConfiguration.h"
#include "orchestration/TextFormat.h"
#include "orchestration/WorkloadNames.h"

namespace calyra {

namespace {

// Clears the low four bits, the stepping, so every stepping of a listed model matches its
// signature entry.
constexpr uint32_t kSteppingMask = 0xFFFFFFF0;
// Processors that have the vector kernel of corewl2.exe.
constexpr uint32_t kVectorSignatures[] = {0x306F0, 0x406F0, 0x50660};

// One row per power level, holding the delay for the Read, Write and Read/Write tests.
struct DelayRow {
  uint32_t powerLevel;
  int read, write, readWrite;
};
// The 100 % level has no delay, and the rows use the same levels as kPowerLevels.
constexpr DelayRow kDelayTable[] = {{100, 0, 0, 0},     {90, 40, 50, 45},    {80, 80, 80, 70},
                                    {70, 120, 120, 90}, {60, 160, 160, 120}, {50, 240, 220, 170}};

}  // namespace

bool HasMaximumPowerWorkload(uint32_t signature) {
  for (uint32_t candidate : kVectorSignatures) {
    // E.g. a signature of 0x306F2 masks to 0x306F0 and matches the first entry.
    if ((signature & kSteppingMask) == candidate) return true;
  }
  return false;
}

std::string FormatCpuWorkload(const std::string& executable, int mode, int package, int index,
                              int count, int smt, int powerLevel, int test, uint32_t group,
                              uint64_t bit) {
  // Fields in order: executable, token, mode, package, index, count, SMT flag, power level, test,
  // processor group and bit mask.
  return FormatText("%s %s %d %d %d %d %d %d %d %u %lu", executable.c_str(), kWorkloadToken, mode,
                    package, index, count, smt, powerLevel, test, group,
                    static_cast<unsigned long>(bit));
}

std::string FormatMemWorkload(uint32_t package, uint32_t core, int smt, uint32_t group0,
                              uint64_t bit0, uint32_t group1, uint64_t bit1, int extreme,
                              int bandwidth, int bandwidthInterval, int blockSizeMB, int delay,
                              int stride, const std::string& dataWord,
                              const std::string& operationWord, const std::string& readShareWord,
                              const std::string& writeShareWord) {
  // The executable is always the memory workload, followed by the shared token. The run time is
  // fixed at 0, and the four optional words close the line.
  return FormatText(
      "%s %s -cpu %u -core %u -smt %d -grp0 %u -msk0 %lu -grp1 %u -msk1 %lu -extreme %d -bw %d "
      "-bwint %d -memsz %d -time 0 -delay %d -stride %d %s %s %s %s",
      kMemoryWorkload, kWorkloadToken, package, core, smt, group0, static_cast<unsigned long>(bit0),
      group1, static_cast<unsigned long>(bit1), extreme, bandwidth, bandwidthInterval, blockSizeMB,
      delay, stride, dataWord.c_str(), operationWord.c_str(), readShareWord.c_str(),
      writeShareWord.c_str());
}

std::string ChooseCpuWorkload(int form, uint32_t test, uint32_t signature) {
  // The memory form ignores both the test and the signature.
  if (form == kMemoryForm) return kMemoryWorkload;
  switch (test) {
    case cpu_test::kCoreAvx:
      // Core AVX uses the second core workload only where the signature has its vector kernel.
      // PMAX always uses it, and every other test uses the first.
      return HasMaximumPowerWorkload(signature) ? kCoreWorkload2 : kCoreWorkload1;
    case cpu_test::kPmax:
      return kCoreWorkload2;
    default:
      return kCoreWorkload1;
  }
}

int MemoryDelay(uint32_t powerLevel, uint32_t memTest) {
  // Example: level 80 with Write gives 80 and level 50 with Read/Write gives 170. Level 75 has no
  // row and gives 0.
  for (const DelayRow& row : kDelayTable) {
    if (row.powerLevel != powerLevel) continue;
    switch (memTest) {
      case mem_test::kRead:
        return row.read;
      case mem_test::kWrite:
        return row.write;
      case mem_test::kReadWrite:
        return row.readWrite;
      default:
        // A listed level paired with no memory test, or an unknown one, gives 0.
        return 0;
    }
  }
  return 0;
}

std::string DataPatternWord(int pattern) {
  // Pattern 2 (Random, the default) gives "-d2", and pattern 3 gives an empty word.
  return pattern >= 0 && pattern <= 2 ? "-d" + std::to_string(pattern) : std::string();
}

std::string MemoryOperationWord(uint32_t memTest) {
  switch (memTest) {
    case mem_test::kRead:
      return "-rd";
    case mem_test::kWrite:
      return "-wb";
    default:
      // Read/Write and any other test number get "-rw".
      return "-rw";
  }
}

std::string ReadShareWord(uint32_t memTest, int readPercent) {
  // E.g. a read share of 30 gives "-rp 30". Read and Write tests get an empty word.
  return memTest == mem_test::kReadWrite ? "-rp " + std::to_string(readPercent) : std::string();
}

std::string WriteShareWord(uint32_t memTest, int writePercent) {
  return memTest == mem_test::kReadWrite ? "-wp " + std::to_string(writePercent) : std::string();
}

}  // namespace calyra
