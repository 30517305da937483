// The test settings' defaults and the tables behind the read/write ratio and block size.
#include "orchestration/TestConfiguration.h"

#include <iterator>

namespace calyra {

namespace {
// Minutes in a day, used by runSeconds to turn the run-length fields into seconds.
constexpr int32_t kMinutesPerDay = 1440;
constexpr int32_t kMinutesPerHour = 60;
constexpr int32_t kSecondsPerMinute = 60;
// Both the number of fixed block sizes and the position of "User Specified" in kBlockSizes, which
// comes after the seven fixed sizes.
constexpr int kUserSpecifiedEntry = 7;
constexpr int32_t kBlockSizesMB[kUserSpecifiedEntry] = {16, 32, 64, 128, 256, 512, 1024};
// Counts are taken from the header's tables, so the range checks follow them: 9 ratios and 6 power
// levels.
constexpr int kReadWriteEntries = static_cast<int>(std::size(kReadWriteRatios));
constexpr int kPowerLevelEntries = static_cast<int>(std::size(kPowerLevels));
}  // namespace

TestConfiguration& TestConfiguration::instance() {
  static TestConfiguration configuration;
  return configuration;
}

void TestConfiguration::initPackages(const std::vector<uint32_t>& coresPerPackage) {
  packages.clear();
  for (uint32_t p = 0; p < coresPerPackage.size(); ++p) {
    // The default-constructed selection is selected for CPU and memory at 100 percent, and its
    // package number is its position.
    PackageTestSelection& selection = packages.emplace_back();
    selection.package = static_cast<int32_t>(p);
    // Cores are numbered 0 to count-1 within each package; a package given 0 cores keeps an empty
    // list.
    for (uint32_t c = 0; c < coresPerPackage[p]; ++c) selection.cores.push_back({.core = c});
  }
}

int32_t TestConfiguration::runSeconds() const {
  if (loopUntilStopped) return 0;
  // Example: 1 day, 2 hours, 3 minutes gives (1440 + 120 + 3) * 60 = 93780 seconds. A nonzero
  // loopUntilStopped returns 0, whatever the other fields say.
  return (runDays * kMinutesPerDay + runHours * kMinutesPerHour + runMinutes) * kSecondsPerMinute;
}

CommandLineSettings& CommandLineSettings::instance() {
  static CommandLineSettings settings;
  return settings;
}

void CommandLineSettings::Reset(uint32_t packageCount) {
  *this = CommandLineSettings();
  // The fresh default is assigned first, so masks left by an earlier parse are dropped before one
  // all-ones mask per package is added.
  cpuThreadMasks.assign(packageCount, ~uint64_t{0});
  memCoreMasks.assign(packageCount, ~uint64_t{0});
}

void ApplyReadWriteRatio(TestConfiguration& config, int entry) {
  // No selection leaves the shares as they are.
  if (entry < 0 || entry >= kReadWriteEntries) return;
  // Entry e stores a read share of 10 * (e + 1): entry 4 gives 50/50 and entry 8 gives 90/10, and
  // the write share makes up 100.
  config.memReadPercent = 10 * (entry + 1);
  config.memWritePercent = 100 - config.memReadPercent;
}

int ReadWriteRatioEntry(const TestConfiguration& config) {
  const int32_t read = config.memReadPercent;
  // The list starts at 10/90, but a stored share outside 20 to 90 selects the first entry.
  if (read < 20 || read > 90 || read % 10 != 0) return 0;
  // Reverses ApplyReadWriteRatio: 70 gives entry 6. A share of 10 also reaches entry 0, through
  // the early return.
  return read / 10 - 1;
}

void ApplyBlockSize(TestConfiguration& config, int entry) {
  if (entry == kUserSpecifiedEntry) {
    // The user-specified entry copies memUserBlockSizeMB (100 by default) instead of reading the
    // table.
    config.memBlockSizeMB = config.memUserBlockSizeMB;
  } else {
    // No selection counts as the first entry.
    config.memBlockSizeMB = kBlockSizesMB[entry > 0 && entry < kUserSpecifiedEntry ? entry : 0];
  }
}

int BlockSizeEntry(const TestConfiguration& config) {
  for (int entry = 0; entry < kUserSpecifiedEntry; ++entry) {
    // The first matching size wins. A size missing from the table, such as the default user size
    // of 100, selects the user-specified entry.
    if (kBlockSizesMB[entry] == config.memBlockSizeMB) return entry;
  }
  return kUserSpecifiedEntry;
}

uint32_t PowerLevelOfEntry(int entry) {
  // An entry outside the list gives 100, the first level.
  return entry >= 0 && entry < kPowerLevelEntries ? kPowerLevels[entry] : kPowerLevels[0];
}

int PowerLevelEntry(uint32_t powerLevel) {
  for (int entry = 0; entry < kPowerLevelEntries; ++entry) {
    if (kPowerLevels[entry] == powerLevel) return entry;
  }
  // A level missing from the list selects entry 0, the 100 % level.
  return 0;
}

}  // namespace calyra
