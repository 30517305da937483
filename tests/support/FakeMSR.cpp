// The register-file fake's reads, recorded writes and failures on demand.
#include "support/FakeMSR.h"

#include "platform/MMConfig.h"

namespace calyra::test {

bool FakeMSR::Open() {
  // The error text is set only on failure, and openSucceeds decides the result.
  if (!openSucceeds) errorText_ = openError;
  return openSucceeds;
}

bool FakeMSR::ReadMSR(uint32_t processor, uint32_t index, uint64_t* value) {
  // Every read is recorded, including reads of registers never set, which zero the value and
  // return false.
  reads.emplace_back(processor, index);
  const auto found = registers.find({processor, index});
  *value = found == registers.end() ? 0 : found->second;
  return found != registers.end();
}

bool FakeMSR::WriteMSR(uint32_t processor, uint32_t index, const uint64_t* value) {
  // A refused write returns before it is recorded, so writes, registers and onWrite are all left
  // untouched.
  if (refusedWrites.contains(index)) return false;
  writes.push_back({processor, index, *value});
  registers[{processor, index}] = *value;
  // The hook runs after the value is stored, so it can overwrite the register with what hardware
  // would answer.
  if (onWrite) onWrite(writes.back());
  return true;
}

bool FakeMSR::ReadPCIConfig(const PciConfigAddress* request, uint32_t* value) {
  const auto found = pci.find({request->bus, request->device, request->function, request->offset});
  *value = found == pci.end() ? 0 : found->second;
  return found != pci.end();
}

bool FakeMSR::WritePCIConfig(const PciConfigWrite*) { return false; }

bool FakeMSR::ReadPhysical(const uint64_t* address, uint32_t width, uint64_t* value) {
  *value = 0;
  if (!IsPhysicalAccessWidth(width)) return false;
  physicalReads.emplace_back(*address, width);
  const auto found = physical.find(*address);
  if (found == physical.end()) return false;
  *value = found->second;
  return true;
}

void FakeMSR::ReadMMConfig(MMConfigBase base, uint8_t bus, uint32_t device, uint32_t function,
                           uint32_t offset, uint32_t width, uint64_t* value) {
  // Delegates to the shared helper, passing this fake as the register access object.
  ReadMMConfigThroughPhysical(*this, base, bus, device, function, offset, width, value);
}

bool FakeMSR::WritePhysical(const uint64_t*, uint32_t, const uint64_t*) { return false; }

void FakeMSR::WriteMMConfig(MMConfigBase base, uint8_t bus, uint32_t device, uint32_t function,
                            uint32_t offset, uint32_t width, const uint64_t* value) {
  WriteMMConfigThroughPhysical(*this, base, bus, device, function, offset, width, value);
}

}  // namespace calyra::test
