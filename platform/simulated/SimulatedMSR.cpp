// Register, configuration and physical reads forwarded to the simulated server.
#include "platform/simulated/SimulatedMSR.h"

#include "platform/MMConfig.h"

namespace calyra {

// Forwarded as is: the server fills `*value` through a reference and its result is returned
// unchanged, so `value` must point to storage.
bool SimulatedMSR::ReadMSR(uint32_t processor, uint32_t index, uint64_t* value) {
  return server_.ReadMsr(processor, index, *value);
}

// Model-specific register writes reach the server, unlike configuration-space and physical-memory
// writes, which this class refuses.
bool SimulatedMSR::WriteMSR(uint32_t processor, uint32_t index, const uint64_t* value) {
  return server_.WriteMsr(processor, index, *value);
}

bool SimulatedMSR::ReadPCIConfig(const PciConfigAddress* request, uint32_t* value) {
  return server_.ReadPciConfig(*request, *value);
}

// Every request is refused by returning false, without looking at it.
bool SimulatedMSR::WritePCIConfig(const PciConfigWrite*) { return false; }

bool SimulatedMSR::ReadPhysical(const uint64_t* address, uint32_t width, uint64_t* value) {
  return server_.ReadPhysical(*address, width, *value);
}

// Memory-mapped configuration reads are handed to the shared helper along with this object, as the
// access it works through.
void SimulatedMSR::ReadMMConfig(MMConfigBase base, uint8_t bus, uint32_t device, uint32_t function,
                                uint32_t offset, uint32_t width, uint64_t* value) {
  ReadMMConfigThroughPhysical(*this, base, bus, device, function, offset, width, value);
}

bool SimulatedMSR::WritePhysical(const uint64_t*, uint32_t, const uint64_t*) { return false; }

void SimulatedMSR::WriteMMConfig(MMConfigBase base, uint8_t bus, uint32_t device, uint32_t function,
                                 uint32_t offset, uint32_t width, const uint64_t* value) {
  // Writes take the same route as reads, through the shared helper with this object.
  WriteMMConfigThroughPhysical(*this, base, bus, device, function, offset, width, value);
}

}  // namespace calyra
