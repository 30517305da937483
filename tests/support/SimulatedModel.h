// A complete hardware model of a simulated server on a manual clock.
#pragma once

#include <memory>

#include "orchestration/SystemModel.h"
#include "platform/simulated/ScriptedLoadSource.h"
#include "platform/simulated/SimulatedPlatform.h"
#include "support/ManualClock.h"

namespace calyra::test {

// A complete hardware model of a simulated server on a manual clock.
struct SimulatedModel {
  explicit SimulatedModel(SimulatedShape shape = {}, bool samplePart = false) {
    SimulatedServerConfig config;
    config.shape = shape;
    config.samplePart = samplePart;
    // An idle scripted load, so that workloads running on the host do not show up here.
    auto owned =
        std::make_unique<SimulatedPlatform>(config, &clock, std::make_unique<ScriptedLoadSource>());
    platform = owned.get();
    model.initialize(std::move(owned));
  }

  TestMachine Machine() const { return model.Machine(); }

  ManualClock clock;
  SystemModel model;
  SimulatedPlatform* platform = nullptr;
};

}  // namespace calyra::test
