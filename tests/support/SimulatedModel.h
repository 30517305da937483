#pragma once

#include <memory>

#include "app/SystemModel.h"
#include "platform/simulated/SimulatedPlatform.h"
#include "support/ManualClock.h"

namespace calyra::test {

// A complete hardware model of a simulated server on a manual clock.
struct SimulatedModel {
  explicit SimulatedModel(SimulatedShape shape = {}, bool samplePart = false) {
    SimulatedServerConfig config;
    config.shape = shape;
    config.samplePart = samplePart;
    auto owned = std::make_unique<SimulatedPlatform>(config, &clock);
    platform = owned.get();
    model.initialize(std::move(owned));
  }

  TestMachine machine() const { return model.testMachine(); }

  ManualClock clock;
  SystemModel model;
  SimulatedPlatform* platform = nullptr;
};

}  // namespace calyra::test
