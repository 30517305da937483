// Where a PCI configuration register sits in the memory-mapped window, and valid read widths.
#pragma once

#include <cstdint>

#include "platform/IMSR.h"

namespace calyra {

// Physical address of a configuration register in the memory-mapped window: bus in bits 27..20,
// device in 19..15, function in 14..12, register in 11..0. The low half is summed in 32 bits and
// the high half is the base's, unchanged.
uint64_t MMConfigAddress(MMConfigBase base, uint8_t bus, uint32_t device, uint32_t function,
                         uint32_t offset);

// The window operations every backend shares: build the address, then use the object's own
// physical access.
void ReadMMConfigThroughPhysical(IMSR& msr, MMConfigBase base, uint8_t bus, uint32_t device,
                                 uint32_t function, uint32_t offset, uint32_t width,
                                 uint64_t* value);
void WriteMMConfigThroughPhysical(IMSR& msr, MMConfigBase base, uint8_t bus, uint32_t device,
                                  uint32_t function, uint32_t offset, uint32_t width,
                                  const uint64_t* value);

bool IsPhysicalAccessWidth(uint32_t width);

}  // namespace calyra
