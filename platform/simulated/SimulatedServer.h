// The virtual server: processors, registers, configuration space and memory under one mutex.
#pragma once

#include <cstdint>
#include <mutex>
#include <vector>

#include "platform/Clock.h"
#include "platform/Cpuid.h"
#include "platform/IMSR.h"
#include "platform/ProcessorControl.h"
#include "platform/simulated/SimulatedConfigSpace.h"
#include "platform/simulated/SimulatedCpuid.h"
#include "platform/simulated/SimulatedLoad.h"
#include "platform/simulated/SimulatedMachineState.h"
#include "platform/simulated/SimulatedMailbox.h"
#include "platform/simulated/SimulatedRegisterFile.h"
#include "platform/simulated/SimulatedServerConfig.h"
#include "platform/simulated/SimulatedTopology.h"

namespace calyra {

// The virtual Dunmere-EP machine: its processors, registers, configuration space and memory.
// Several threads read it at once (views, logger, sampler), so its mutable state is guarded by
// one mutex. What runs on its processors comes from a load source; its sensors follow from the
// physical model (SimulatedMachineState). Which virtual processor a thread runs on is kept per
// thread and per server, so servers in one process do not see each other's pinning; an unplaced
// thread runs on processor 0.
class SimulatedServer {
 public:
  // `clock` and `load` must outlive the server.
  SimulatedServer(const SimulatedServerConfig& config, Clock& clock, const LoadSource& load);
  SimulatedServer(const SimulatedServer&) = delete;
  SimulatedServer& operator=(const SimulatedServer&) = delete;

  const SimulatedServerConfig& Config() const { return config_; }
  const SimulatedTopology& Topology() const { return topology_; }

  // Placement of the calling thread.
  uint32_t CurrentProcessor() const;
  bool PinCurrentThread(uint32_t processor);
  SavedAffinity SaveAffinity() const;
  void RestoreAffinity(const SavedAffinity& saved);

  // CPUID on the processor the calling thread runs on.
  CpuidRegisters Cpuid(uint32_t leaf, uint32_t subleaf) const;

  // Failed reads leave zero in `value`. Writes reach only the writable registers.
  bool ReadMsr(uint32_t processor, uint32_t address, uint64_t& value);
  bool WriteMsr(uint32_t processor, uint32_t address, uint64_t value);
  bool ReadPciConfig(const PciConfigAddress& address, uint32_t& value);
  bool ReadPhysical(uint64_t address, uint32_t width, uint64_t& value);

  double TotalMemoryMB() const;
  double FreeNodeMemoryMB(uint32_t node) const;

 private:
  // Microseconds since the machine powered on; never goes backwards. Needs the mutex.
  uint64_t NowLocked();

  const uint64_t id_;
  const SimulatedServerConfig config_;
  Clock& clock_;
  const SimulatedTopology topology_;
  const SimulatedCpuid cpuid_;

  mutable std::mutex mutex_;
  SimulatedRegisterFile registers_;
  SimulatedMachineState state_;
  SimulatedConfigSpace configSpace_;
  std::vector<SimulatedMailbox> mailboxes_;
  const uint64_t clockAtStart_;
  uint64_t lastNow_ = 0;
};

}  // namespace calyra
