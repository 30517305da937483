// What the windowed program and the console tool are set to stress, and the test numbers.
#pragma once

#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

#include "platform/COSInfo.h"

namespace calyra {

// CPU test numbers, shared by the main window's lists (position + 1), the command line and the
// workload command lines.
namespace cpu_test {
inline constexpr uint32_t kNone = 0;
inline constexpr uint32_t kTdp = 1;
inline constexpr uint32_t kCorePowerLevel = 2;
inline constexpr uint32_t kCoreAvx = 3;
inline constexpr uint32_t kPmax = 4;
inline constexpr uint32_t kPmaxApp = 5;
}  // namespace cpu_test

namespace mem_test {
inline constexpr uint32_t kNone = 0;
inline constexpr uint32_t kRead = 1;
inline constexpr uint32_t kWrite = 2;
inline constexpr uint32_t kReadWrite = 3;
}  // namespace mem_test

inline constexpr uint32_t kPowerLevels[] = {100, 90, 80, 70, 60, 50};

struct CoreTestSelection {
  uint32_t core = 0;
  int32_t cpuSelected = 1;  // takes part in CPU tests other than TDP
  int32_t memSelected = 1;
};

struct PackageTestSelection {
  std::vector<CoreTestSelection> cores;
  int32_t cpuSelected = 1;
  int32_t memSelected = 1;
  int32_t package = 0;
  uint32_t corePowerLevel = 100;
  uint32_t memPowerLevel = 100;
};

// What the windowed program stresses. Never saved: every start begins with these defaults.
class TestConfiguration {
 public:
  static TestConfiguration& instance();

  // One selection per package, each with one entry per core, all selected at 100 percent.
  void initPackages(const std::vector<uint32_t>& coresPerPackage);
  // 0 when the test loops until stopped.
  int32_t runSeconds() const;

  std::vector<PackageTestSelection> packages;
  int32_t runDays = 0;
  int32_t runHours = 0;
  int32_t runMinutes = 0;
  int32_t loopUntilStopped = 1;
  int32_t memBandwidthDisplay = 0;
  int32_t memExtendedTest = 0;
  int32_t memReadPercent = 20;
  int32_t memWritePercent = 80;
  int32_t memDataPattern = 2;
  int32_t memStride = 64;
  int32_t memBlockSizeMB = 64;
  int32_t memBandwidthInterval = 5;
  int32_t memUserBlockSizeMB = 100;
  int32_t cpuTest = static_cast<int32_t>(cpu_test::kTdp);
  int32_t pmaxPreSyncMs = 5000;
  int32_t pmaxPostRunMs = 3000;
  int32_t pmaxIdleSec = 0;
  int32_t pmaxRandomPostRun = 0;
  int32_t pmaxSyncAfterPostRun = 1;
  int32_t pmaxPvpContent = 1;
  COSInfo osInfo;
  // Serialises posting workload output to the message log.
  std::timed_mutex outputMutex;
};

// What the console tool stresses, filled by the option parser.
struct CommandLineSettings {
  static CommandLineSettings& instance();

  // Back to the defaults, with one all-ones thread and core mask per package.
  void Reset(uint32_t packageCount);

  bool commandLineMode = false;
  uint64_t cpuPackageMask = ~uint64_t{0};
  uint64_t memPackageMask = ~uint64_t{0};
  int32_t runTimeSec = 0;
  uint32_t corePowerLevel = 100;
  uint32_t memPowerLevel = 100;
  uint32_t cpuTest = cpu_test::kTdp;
  uint32_t memTest = mem_test::kNone;
  uint32_t memReadWriteType = 2;
  uint32_t memDataType = 2;
  uint32_t pmaxVersion = 1;
  bool nearTdp = false;
  std::string logPath;
  // "[address:]port" of the metrics endpoint; empty serves none.
  std::string metricsAddress;
  // Write the run report beside the logs when the run ends; needs a log path.
  bool report = false;
  uint32_t logLevel = 1;
  std::vector<uint64_t> cpuThreadMasks;
  std::vector<uint64_t> memCoreMasks;
};

// The option lists of the memory page: what each entry stores and which entry a stored value
// selects.
inline constexpr const char* kReadWriteRatios[] = {"10/90", "20/80", "30/70", "40/60", "50/50",
                                                   "60/40", "70/30", "80/20", "90/10"};
inline constexpr const char* kBlockSizes[] = {"16 MB",  "32 MB",  "64 MB", "128 MB",
                                              "256 MB", "512 MB", "1 GB",  "User Specified"};
inline constexpr const char* kDataPatterns[] = {"All Zeros", "All Ones", "Random"};
inline constexpr const char* kPowerLevelNames[] = {"100 %", " 90 %", " 80 %",
                                                   " 70 %", " 60 %", " 50 %"};

void ApplyReadWriteRatio(TestConfiguration& config, int entry);
int ReadWriteRatioEntry(const TestConfiguration& config);
void ApplyBlockSize(TestConfiguration& config, int entry);
int BlockSizeEntry(const TestConfiguration& config);
uint32_t PowerLevelOfEntry(int entry);
int PowerLevelEntry(uint32_t powerLevel);

}  // namespace calyra
