// A virtual multi-socket server as a backend, its load from the host or from a script.
#pragma once

#include <memory>

#include "platform/Platform.h"
#include "platform/simulated/SimulatedLoad.h"
#include "platform/simulated/SimulatedServerConfig.h"

namespace calyra {

class SimulatedServer;

// A virtual multi-socket Dunmere-EP server answering every register, CPUID leaf and memory query
// the program makes. Its load comes from the workload processes running on the host unless
// another source is given (tests script it).
class SimulatedPlatform final : public Platform {
 public:
  // `clock` drives the server's time; null uses the host's steady clock. It must outlive this.
  // `load` says what runs on the processors; null watches the host's workload processes.
  explicit SimulatedPlatform(const SimulatedServerConfig& config, Clock* clock = nullptr,
                             std::unique_ptr<LoadSource> load = nullptr);
  ~SimulatedPlatform() override;
  std::string_view Name() const override { return "simulated"; }
  std::unique_ptr<IMSR> CreateMSR() override;
  ProcessorControl& Processors() override;
  MemoryFacts& Memory() override;
  Clock& Time() override;

  SimulatedServer& Server();

 private:
  SteadyClock ownClock_;
  Clock* clock_;
  std::unique_ptr<LoadSource> load_;
  std::unique_ptr<SimulatedServer> server_;
  std::unique_ptr<ProcessorControl> processors_;
  std::unique_ptr<MemoryFacts> memory_;
};

}  // namespace calyra
