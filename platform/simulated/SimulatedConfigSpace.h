// PCI configuration space of the simulated server: window base, memory controllers and buffers.
#pragma once

#include <array>
#include <cstdint>

#include "platform/IMSR.h"
#include "platform/simulated/SimulatedConstants.h"
#include "platform/simulated/SimulatedMachineState.h"
#include "platform/simulated/SimulatedServerConfig.h"
#include "platform/simulated/SimulatedTopology.h"

namespace calyra {

// PCI configuration space of the simulated server: the window base on bus 0, and on every
// package's uncore bus its memory controllers (DIMM technology and temperature registers) and
// memory buffers. Reachable as configuration dwords and, physically, through the window.
class SimulatedConfigSpace {
 public:
  SimulatedConfigSpace(const SimulatedServerConfig& config, const SimulatedTopology& topology,
                       const SimulatedMachineState& state);

  // One configuration dword; false for an offset outside the function's space or not aligned.
  bool ReadDword(const PciConfigAddress& address, uint32_t& value) const;
  // `width` bytes at a physical address; only the window answers.
  bool ReadPhysical(uint64_t address, uint32_t width, uint64_t& value) const;

 private:
  uint32_t Dword(uint32_t bus, uint32_t device, uint32_t function, uint32_t offset) const;
  uint32_t UncoreDword(uint32_t package, uint32_t device, uint32_t function, uint32_t offset) const;
  uint8_t WindowByte(uint64_t offsetInWindow) const;

  const SimulatedTopology& topology_;
  const SimulatedMachineState& state_;
  // The same population on every package: [controller][channel][slot].
  std::array<std::array<std::array<bool, sim::kSlotsPerChannel>, sim::kChannelsPerController>,
             sim::kControllers>
      populated_{};
  // A controller's buffers answer only when the controller has memory behind it.
  std::array<bool, sim::kControllers> controllerPopulated_{};
};

}  // namespace calyra
