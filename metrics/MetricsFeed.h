// The metric families the endpoint serves, built from the latest published tick and run state.
#pragma once

#include <prometheus/collectable.h>
#include <prometheus/metric_family.h>

#include <mutex>
#include <vector>

#include "hardware/CounterTrack.h"
#include "metrics/RunStatus.h"
#include "metrics/TickSnapshot.h"

namespace calyra {

// The joules an energy-status register has counted since the first tick, widened across its
// wraps as the sampler widens it.
struct EnergyTotal {
  EnergyTrack units;
  double joules = 0;

  void Add(uint64_t raw, double unitsPerJoule);
};

// Holds the latest tick and run state; a scrape formats them and never reads a register.
class MetricsFeed : public prometheus::Collectable {
 public:
  explicit MetricsFeed(BuildInfo build);

  // Swaps: the caller gets the previous buffer back to refill, so a tick allocates nothing
  // once the sizes are known.
  void PublishTick(TickSnapshot& tick);
  void PublishRun(const RunStatus& run);

  std::vector<prometheus::MetricFamily> Collect() const override;

 private:
  // The energy totals of one package.
  struct PackageEnergy {
    EnergyTotal package;
    EnergyTotal dram;
  };

  const BuildInfo build_;
  mutable std::mutex mutex_;
  bool ticked_ = false;
  TickSnapshot tick_;
  std::vector<PackageEnergy> energy_;
  RunStatus run_;
};

}  // namespace calyra
