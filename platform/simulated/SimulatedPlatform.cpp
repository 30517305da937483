#include "platform/simulated/SimulatedPlatform.h"

#include "platform/simulated/SimulatedMSR.h"
#include "platform/simulated/SimulatedMemoryFacts.h"
#include "platform/simulated/SimulatedProcessors.h"
#include "platform/simulated/SimulatedServer.h"

namespace calyra {

SimulatedPlatform::SimulatedPlatform(const SimulatedServerConfig& config, Clock* clock)
    : clock(clock ? clock : &ownClock),
      server(std::make_unique<SimulatedServer>(config, *this->clock)),
      processors(std::make_unique<SimulatedProcessors>(*server)),
      memory(std::make_unique<SimulatedMemoryFacts>(*server)) {}

SimulatedPlatform::~SimulatedPlatform() = default;

std::unique_ptr<IMSR> SimulatedPlatform::CreateMSR() {
  return std::make_unique<SimulatedMSR>(*server);
}

ProcessorControl& SimulatedPlatform::Processors() { return *processors; }

MemoryFacts& SimulatedPlatform::Memory() { return *memory; }

Clock& SimulatedPlatform::Time() { return *clock; }

SimulatedServer& SimulatedPlatform::Server() { return *server; }

}  // namespace calyra
