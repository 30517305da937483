#include "platform/simulated/SimulatedPlatform.h"

#include "platform/simulated/ProcessLoadSource.h"
#include "platform/simulated/SimulatedMSR.h"
#include "platform/simulated/SimulatedMemoryFacts.h"
#include "platform/simulated/SimulatedProcessors.h"
#include "platform/simulated/SimulatedServer.h"
#include "platform/simulated/SimulatedTopology.h"
#include "platform/simulated/WorkloadRecognition.h"

namespace calyra {

namespace {

std::unique_ptr<LoadSource> HostWorkloads(const SimulatedServerConfig& config) {
  const auto isWorkload = [](const std::vector<std::string>& argv) {
    return !RecognizeWorkload(argv).empty();
  };
  return std::make_unique<ProcessLoadSource>(CreateHostProcessCommandLines(isWorkload),
                                             SimulatedTopology(config.shape).ProcessorCount());
}

}  // namespace

SimulatedPlatform::SimulatedPlatform(const SimulatedServerConfig& config, Clock* clock,
                                     std::unique_ptr<LoadSource> load)
    : clock(clock ? clock : &ownClock),
      load(load ? std::move(load) : HostWorkloads(config)),
      server(std::make_unique<SimulatedServer>(config, *this->clock, *this->load)),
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
