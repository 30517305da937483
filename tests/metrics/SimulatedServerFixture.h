// The simulated server on a manual clock with a chosen DIMM population, and its tick sources.
#pragma once

#include <memory>
#include <vector>

#include "metrics/TickPublisher.h"
#include "orchestration/SystemModel.h"
#include "platform/simulated/ScriptedLoadSource.h"
#include "platform/simulated/SimulatedPlatform.h"
#include "support/ManualClock.h"

namespace calyra::test {

struct SimulatedServerFixture {
  explicit SimulatedServerFixture(SimulatedShape shape,
                                  std::vector<SimulatedDimm> dimms = SimulatedServerConfig::DefaultDimms()) {
    SimulatedServerConfig config;
    config.shape = shape;
    config.dimms = std::move(dimms);
    auto ownedLoad = std::make_unique<ScriptedLoadSource>();
    load = ownedLoad.get();
    model.initialize(std::make_unique<SimulatedPlatform>(config, &clock, std::move(ownedLoad)));
  }

  std::vector<SnapshotSource> Sources() const {
    std::vector<SnapshotSource> sources;
    for (uint32_t p = 0; p < model.packageCount(); ++p)
      sources.push_back({&model.cpu(p), &model.sampler(p), &model.memoryInfo(p), &model.mem(p)});
    return sources;
  }

  ManualClock clock;
  SystemModel model;
  ScriptedLoadSource* load = nullptr;  // belongs to the platform
};

}  // namespace calyra::test
