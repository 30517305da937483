// Physical addresses of configuration registers in the memory-mapped window.
#include "platform/MMConfig.h"

namespace calyra {

namespace {
// The masks keep each field in its range, so an oversized device, function or offset wraps within
// its own field instead of spilling into the next.
constexpr uint32_t kOffsetMask = 0xFFF;
constexpr uint32_t kDeviceMask = 0x1F;
constexpr uint32_t kFunctionMask = 0x7;
constexpr uint32_t kDevicesPerBus = 32;
constexpr uint32_t kFunctionsPerDevice = 8;
constexpr uint32_t kFunctionSpaceBytes = 4096;
}  // namespace

uint64_t MMConfigAddress(MMConfigBase base, uint8_t bus, uint32_t device, uint32_t function,
                         uint32_t offset) {
  // For example, bus 1, device 2 and function 3 give (1*32+2)*8+3 = 275. That is 275*4096 =
  // 0x113000 bytes above the base, and offset 0x10 adds to give 0x113010.
  const uint32_t functionIndex =
      (uint32_t{bus} * kDevicesPerBus + (device & kDeviceMask)) * kFunctionsPerDevice +
      (function & kFunctionMask);
  const uint32_t low = base.low + (offset & kOffsetMask) + functionIndex * kFunctionSpaceBytes;
  return (uint64_t{base.high} << 32) | low;
}

void ReadMMConfigThroughPhysical(IMSR& msr, MMConfigBase base, uint8_t bus, uint32_t device,
                                 uint32_t function, uint32_t offset, uint32_t width,
                                 uint64_t* value) {
  const uint64_t address = MMConfigAddress(base, bus, device, function, offset);
  msr.ReadPhysical(&address, width, value);
}

void WriteMMConfigThroughPhysical(IMSR& msr, MMConfigBase base, uint8_t bus, uint32_t device,
                                  uint32_t function, uint32_t offset, uint32_t width,
                                  const uint64_t* value) {
  const uint64_t address = MMConfigAddress(base, bus, device, function, offset);
  msr.WritePhysical(&address, width, value);
}

// These are the same four widths the driver has physical request codes for.
bool IsPhysicalAccessWidth(uint32_t width) {
  return width == 1 || width == 2 || width == 4 || width == 8;
}

}  // namespace calyra
