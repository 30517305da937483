// Answering configuration and physical reads of the simulated server's uncore devices.
#include "platform/simulated/SimulatedConfigSpace.h"

#include <algorithm>
#include <cmath>

#include "platform/MMConfig.h"
#include "platform/Registers.h"

namespace calyra {

namespace {

constexpr uint32_t kBusShift = 20;
constexpr uint32_t kDeviceShift = 15;
constexpr uint32_t kFunctionShift = 12;
constexpr uint32_t kDeviceMask = 0x1F;
constexpr uint32_t kFunctionMask = 0x7;
constexpr uint32_t kOffsetMask = 0xFFF;
constexpr uint32_t kBusMask = 0xFF;

// Rounds to the nearest degree and clamps into one byte, so 33.6 reads 34, -2 reads 0 and 300
// reads 255.
uint32_t TemperatureByte(double celsius) {
  return static_cast<uint32_t>(std::clamp(std::lround(celsius), 0L, 0xFFL));
}

bool IsBufferFunction(uint32_t function) {
  return std::find(std::begin(sim::kBufferFunctions), std::end(sim::kBufferFunctions), function) !=
         std::end(sim::kBufferFunctions);
}

}  // namespace

SimulatedConfigSpace::SimulatedConfigSpace(const SimulatedServerConfig& config,
                                           const SimulatedTopology& topology,
                                           const SimulatedMachineState& state)
    : topology_(topology), state_(state) {
  // One DIMM list describes every package. A repeated DIMM only sets the same flags again.
  for (const SimulatedDimm& dimm : config.dimms) {
    populated_[dimm.controller][dimm.channel][dimm.slot] = true;
    controllerPopulated_[dimm.controller] = true;
  }
}

bool SimulatedConfigSpace::ReadDword(const PciConfigAddress& address, uint32_t& value) const {
  // Zeroed first so that a rejected read still leaves a defined value.
  value = 0;
  // Each field must fit its bit width, and the offset must be dword-aligned and inside the 4 KB
  // space. For example, offset 0x1000 or 0x92 is rejected.
  if (address.bus > kBusMask || address.device > kDeviceMask || address.function > kFunctionMask ||
      address.offset >= sim::kConfigSpaceBytes || address.offset % 4 != 0)
    return false;
  value = Dword(address.bus, address.device, address.function, address.offset);
  return true;
}

bool SimulatedConfigSpace::ReadPhysical(uint64_t address, uint32_t width, uint64_t& value) const {
  value = 0;
  if (!IsPhysicalAccessWidth(width)) return false;
  // The whole access must lie inside the window. A 4-byte read starting 2 bytes before its end
  // fails.
  if (address < sim::kWindowBase || address + width > sim::kWindowBase + sim::kWindowBytes)
    return false;
  // Bytes are assembled little-endian, byte i into bits 8i..8i+7. Each byte is decoded on its own,
  // so a wide read may span neighbouring dwords or functions.
  for (uint32_t i = 0; i < width; ++i)
    value |= uint64_t{WindowByte(address - sim::kWindowBase + i)} << (8 * i);
  return true;
}

uint8_t SimulatedConfigSpace::WindowByte(uint64_t offsetInWindow) const {
  const uint32_t bus = static_cast<uint32_t>(offsetInWindow >> kBusShift) & kBusMask;
  const uint32_t device = static_cast<uint32_t>(offsetInWindow >> kDeviceShift) & kDeviceMask;
  const uint32_t function = static_cast<uint32_t>(offsetInWindow >> kFunctionShift) & kFunctionMask;
  const uint32_t offset = static_cast<uint32_t>(offsetInWindow) & kOffsetMask;
  // Reads the aligned dword and shifts out the wanted byte. Offset 0x92 reads dword 0x90 and takes
  // bits 23..16.
  const uint32_t dword = Dword(bus, device, function, offset & ~3u);
  return static_cast<uint8_t>(dword >> (8 * (offset & 3)));
}

uint32_t SimulatedConfigSpace::Dword(uint32_t bus, uint32_t device, uint32_t function,
                                     uint32_t offset) const {
  // Checked before the topology, so this register answers on bus 0 whatever the packages' buses.
  // The value carries the enable bit, and the function's other offsets read zero.
  if (bus == reg::kWindowBaseBus && device == reg::kWindowBaseDevice &&
      function == reg::kWindowBaseFunction)
    return offset == reg::kWindowBaseOffset ? sim::kWindowBase | sim::kWindowEnableBit : 0;
  uint32_t package = 0;
  // A bus that belongs to no package reads all ones, like an absent device.
  if (topology_.PackageOfBus(bus, package)) return UncoreDword(package, device, function, offset);
  return sim::kNoDevice;
}

// Registers without meaning here read as zero; only devices that do not exist read all ones.
uint32_t SimulatedConfigSpace::UncoreDword(uint32_t package, uint32_t device, uint32_t function,
                                           uint32_t offset) const {
  for (uint32_t controller = 0; controller < sim::kControllers; ++controller) {
    for (uint32_t channel = 0; channel < sim::kChannelsPerController; ++channel) {
      // Channels 0 and 1 report temperature through a controller's device A, channels 2 and 3
      // through device B.
      const uint32_t thermalDevice = channel < 2 ? reg::kControllerThermalDeviceA[controller]
                                                 : reg::kControllerThermalDeviceB[controller];
      for (uint32_t slot = 0; slot < sim::kSlotsPerChannel; ++slot) {
        // Empty slots fall through to the final zero rather than reading all ones.
        if (!populated_[controller][channel][slot]) continue;
        if (device == reg::kControllerMainDevice[controller] &&
            function == reg::kChannelTechnologyFunction[channel] &&
            offset == reg::kDimmTechnologyOffset[slot])
          return 1u << reg::kDimmPopulatedBit;
        if (device == thermalDevice && function == reg::kChannelThermalFunction[channel] &&
            offset == reg::kDimmTemperatureOffset[slot])
          return TemperatureByte(state_.DimmTemperature(package, controller, channel, slot));
      }
    }
  }
  // Any of a buffer device's listed functions answers at the temperature offset, but only if its
  // controller holds at least one DIMM.
  for (uint32_t controller = 0; controller < sim::kControllers; ++controller) {
    if (device == reg::kBufferDevice[controller] && IsBufferFunction(function) &&
        offset == reg::kBufferTemperatureOffset && controllerPopulated_[controller])
      return TemperatureByte(state_.BufferTemperature(package, controller));
  }
  // Unmodelled registers on an uncore bus read zero.
  return 0;
}

}  // namespace calyra
