// The simulated server with a chosen DIMM population, and the tick sources of its packages.
#pragma once

#include <utility>
#include <vector>

#include "metrics/TickPublisher.h"
#include "support/SimulatedModel.h"

namespace calyra::test {

struct SimulatedServerFixture : SimulatedModel {
  explicit SimulatedServerFixture(SimulatedShape shape, std::vector<SimulatedDimm> dimms =
                                                            SimulatedServerConfig::DefaultDimms())
      : SimulatedModel(shape, false, std::move(dimms)) {}

  std::vector<SnapshotSource> Sources() const {
    std::vector<SnapshotSource> sources;
    for (uint32_t p = 0; p < model.packageCount(); ++p)
      sources.push_back({&model.cpu(p), &model.sampler(p), &model.memoryInfo(p), &model.mem(p)});
    return sources;
  }
};

}  // namespace calyra::test
