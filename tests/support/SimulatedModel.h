// A complete hardware model of a simulated server on a manual clock.
#pragma once

#include <memory>
#include <utility>
#include <vector>

#include "orchestration/SystemModel.h"
#include "platform/simulated/ScriptedLoadSource.h"
#include "platform/simulated/SimulatedPlatform.h"
#include "support/ManualClock.h"

namespace calyra::test {

// A complete hardware model of a simulated server on a manual clock.
struct SimulatedModel {
  explicit SimulatedModel(
      SimulatedShape shape = {}, bool samplePart = false,
      std::vector<SimulatedDimm> dimms = SimulatedServerConfig::DefaultDimms()) {
    SimulatedServerConfig config;
    config.shape = shape;
    config.samplePart = samplePart;
    config.dimms = std::move(dimms);
    // A scripted load, idle until a test sets it, so that workloads running on the host do not
    // show up here.
    auto ownedLoad = std::make_unique<ScriptedLoadSource>();
    load = ownedLoad.get();
    auto owned = std::make_unique<SimulatedPlatform>(config, &clock, std::move(ownedLoad));
    platform = owned.get();
    model.initialize(std::move(owned));
  }

  TestMachine Machine() const { return model.Machine(); }

  ManualClock clock;
  SystemModel model;
  SimulatedPlatform* platform = nullptr;
  ScriptedLoadSource* load = nullptr;  // belongs to the platform
};

}  // namespace calyra::test
