// Installed and free memory of the simulated server, one NUMA node per package.
#pragma once

#include "platform/MemoryFacts.h"
#include "platform/simulated/SimulatedServer.h"

namespace calyra {

// Installed and free memory of the simulated server; one NUMA node per package.
class SimulatedMemoryFacts final : public MemoryFacts {
 public:
  explicit SimulatedMemoryFacts(SimulatedServer& server) : server_(server) {}
  double TotalSystemMemoryMB() override { return server_.TotalMemoryMB(); }
  double FreeNodeMemoryMB(uint32_t node) override { return server_.FreeNodeMemoryMB(node); }

 private:
  SimulatedServer& server_;
};

}  // namespace calyra
