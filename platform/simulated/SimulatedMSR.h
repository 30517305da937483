// Register access to the simulated server.
#pragma once

#include "platform/IMSR.h"
#include "platform/simulated/SimulatedServer.h"

namespace calyra {

// Register access to the simulated server. Nothing needs loading, so Open always succeeds.
class SimulatedMSR final : public IMSR {
 public:
  explicit SimulatedMSR(SimulatedServer& server) : server_(server) {}

  bool ReadMSR(uint32_t processor, uint32_t index, uint64_t* value) override;
  bool WriteMSR(uint32_t processor, uint32_t index, const uint64_t* value) override;
  bool ReadPCIConfig(const PciConfigAddress* request, uint32_t* value) override;
  // The simulated configuration space is read-only.
  bool WritePCIConfig(const PciConfigWrite* request) override;
  bool ReadPhysical(const uint64_t* address, uint32_t width, uint64_t* value) override;
  void ReadMMConfig(MMConfigBase base, uint8_t bus, uint32_t device, uint32_t function,
                    uint32_t offset, uint32_t width, uint64_t* value) override;
  // Physical memory is read-only here.
  bool WritePhysical(const uint64_t* address, uint32_t width, const uint64_t* value) override;
  void WriteMMConfig(MMConfigBase base, uint8_t bus, uint32_t device, uint32_t function,
                     uint32_t offset, uint32_t width, const uint64_t* value) override;

 private:
  SimulatedServer& server_;
};

}  // namespace calyra
