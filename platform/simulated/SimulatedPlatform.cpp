// The simulated backend's parts, with the load from host workloads unless one is given.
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

// Builds the default load source: a ProcessLoadSource over the host's process command lines, kept
// only when they pass `isWorkload`, sized to the processor count of the configured shape. A
// SimulatedTopology is built here only to get that count.
std::unique_ptr<LoadSource> HostWorkloads(const SimulatedServerConfig& config) {
  // A command line counts as a workload when RecognizeWorkload returns a non-empty result for it.
  const auto isWorkload = [](const std::vector<std::string>& argv) {
    return !RecognizeWorkload(argv).empty();
  };
  return std::make_unique<ProcessLoadSource>(CreateHostProcessCommandLines(isWorkload),
                                             SimulatedTopology(config.shape).ProcessorCount());
}

}  // namespace

// The initializers run in the header's declaration order, which this relies on: clock_ and load_
// are set before server_ takes references to both, and processors_ and memory_ then take the
// server. A null clock falls back to ownClock_, a member, so it lives exactly as long as the
// platform.
SimulatedPlatform::SimulatedPlatform(const SimulatedServerConfig& config, Clock* clock,
                                     std::unique_ptr<LoadSource> load)
    : clock_(clock ? clock : &ownClock_),
      load_(load ? std::move(load) : HostWorkloads(config)),
      server_(std::make_unique<SimulatedServer>(config, *this->clock_, *this->load_)),
      processors_(std::make_unique<SimulatedProcessors>(*server_)),
      memory_(std::make_unique<SimulatedMemoryFacts>(*server_)) {}

// Defaulted here, where SimulatedServer is a complete type, so the unique_ptr members can destroy
// it; the header only forward-declares it.
SimulatedPlatform::~SimulatedPlatform() = default;

// Each call makes a new SimulatedMSR over the same server, so every instance reads and writes one
// shared register state.
std::unique_ptr<IMSR> SimulatedPlatform::CreateMSR() {
  return std::make_unique<SimulatedMSR>(*server_);
}

ProcessorControl& SimulatedPlatform::Processors() { return *processors_; }

MemoryFacts& SimulatedPlatform::Memory() { return *memory_; }

Clock& SimulatedPlatform::Time() { return *clock_; }

SimulatedServer& SimulatedPlatform::Server() { return *server_; }

}  // namespace calyra
