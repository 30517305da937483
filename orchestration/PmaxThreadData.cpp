// Filling a maximum-power thread's settings from the window's or the console's timing.
#include "orchestration/PmaxThreadData.h"

#include <algorithm>

#include "orchestration/TestConfiguration.h"

namespace calyra {

namespace {

// Passed as the power level to every workload in both modes.
constexpr int32_t kPmaxPowerLevel = 100;
// The command-line mode ignores the configuration's timing and uses these fixed values.
constexpr int32_t kConsolePreSyncMs = 5000;
constexpr int32_t kConsolePostRunMs = 3000;

}  // namespace

void FillPmaxThreadData(PmaxThreadData& data, PmaxMode mode, const TestConfiguration& config,
                        const PmaxPackageFlags& packageSelected, size_t packageCount,
                        LogTarget* logTarget) {
  // Cleared before copying, so flags at or beyond packageCount stay 0 even when the same data is
  // refilled each cycle.
  data.packageSelected.fill(0);
  std::copy_n(packageSelected.begin(), std::min(packageCount, packageSelected.size()),
              data.packageSelected.begin());
  data.test = config.cpuTest;
  data.powerLevel = kPmaxPowerLevel;
  data.logTarget = logTarget;
  if (mode == PmaxMode::kWindowed) {
    data.preSyncMs = config.pmaxPreSyncMs;
    data.postRunMs = config.pmaxPostRunMs;
    data.idleSec = config.pmaxIdleSec;
    data.randomPostRun = config.pmaxRandomPostRun;
    // With 0, the worker repeats its cycles itself; with 1, it runs one cycle and the supervisor
    // refills this data for the next one.
    data.syncAfterPostRun = config.pmaxSyncAfterPostRun;
    data.messagesEnabled = 1;
  } else {
    data.preSyncMs = kConsolePreSyncMs;
    data.postRunMs = kConsolePostRunMs;
    data.idleSec = 0;
    data.randomPostRun = 0;
    // One cycle per worker, so the supervisor's loop runs the cycles back to back.
    data.syncAfterPostRun = 1;
    data.messagesEnabled = 0;
  }
}

}  // namespace calyra
