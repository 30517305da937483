// What a maximum-power thread runs with: packages, test, timings and its log.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

namespace calyra {

class LogTarget;
class TestConfiguration;

// One flag per package; packages beyond these take no part in a maximum-power test.
inline constexpr size_t kPmaxPackageFlagCount = 32;
using PmaxPackageFlags = std::array<int32_t, kPmaxPackageFlagCount>;

// What one maximum-power thread runs with; the supervisor fills it before every cycle.
struct PmaxThreadData {
  int32_t test = 0;
  int32_t powerLevel = 0;
  int32_t preSyncMs = 0;
  int32_t postRunMs = 0;
  int32_t idleSec = 0;
  int32_t randomPostRun = 0;
  int32_t syncAfterPostRun = 0;
  int32_t messagesEnabled = 0;
  int32_t firstCycle = 0;
  PmaxPackageFlags packageSelected{};
  LogTarget* logTarget = nullptr;
};

// Which program's timing a maximum-power test takes.
enum class PmaxMode { kWindowed, kCommandLine };

// Fills every field but `firstCycle`: the timing from `config` in the windowed program, the fixed
// console timing (no idle time, no messages) in the command-line mode; the test number from
// `config` in both. Copies the first `packageCount` flags and clears the rest.
void FillPmaxThreadData(PmaxThreadData& data, PmaxMode mode, const TestConfiguration& config,
                        const PmaxPackageFlags& packageSelected, size_t packageCount,
                        LogTarget* logTarget);

}  // namespace calyra
