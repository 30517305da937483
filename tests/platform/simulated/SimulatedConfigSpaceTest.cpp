// Tests of the simulated server's configuration space: window base and DIMM population.
#include <gtest/gtest.h>

#include "platform/MMConfig.h"
#include "platform/Registers.h"
#include "platform/simulated/SimulatedMachine.h"

namespace calyra::test {
namespace {

// Reads the window base register through PCI configuration space and keeps only its masked bits,
// because the raw value carries other bits too. value starts at 0, and a failed read also records
// a test failure.
MMConfigBase WindowBase(IMSR& msr) {
  PciConfigAddress address{reg::kWindowBaseBus, reg::kWindowBaseDevice, reg::kWindowBaseFunction,
                           reg::kWindowBaseOffset};
  uint32_t value = 0;
  EXPECT_TRUE(msr.ReadPCIConfig(&address, &value));
  return {value & reg::kWindowBaseMask, 0};
}

// One DIMM slot, given by memory controller, channel and slot within the channel. Each number
// indexes the reg:: per-position tables.
struct Slot {
  uint32_t controller, channel, slot;
};

// What memory discovery reads for one DIMM slot: the technology register and the temperature byte.
struct SlotReading {
  uint64_t technology = 0;
  uint64_t temperature = 0;
};

// Reads both registers through the memory-mapped window on the given bus. The technology register
// sits on the controller's main device, while the temperature register sits on one of two thermal
// devices chosen by channel: channels 0 and 1 use device A, and channels 2 and 3 use device B.
SlotReading ReadSlot(SimulatedMachine& machine, uint8_t bus, Slot s) {
  const MMConfigBase base = WindowBase(*machine.msr);
  SlotReading reading;
  machine.msr->ReadMMConfig(base, bus, reg::kControllerMainDevice[s.controller],
                            reg::kChannelTechnologyFunction[s.channel],
                            reg::kDimmTechnologyOffset[s.slot], 4, &reading.technology);
  const uint32_t thermalDevice = s.channel < 2 ? reg::kControllerThermalDeviceA[s.controller]
                                               : reg::kControllerThermalDeviceB[s.controller];
  machine.msr->ReadMMConfig(base, bus, thermalDevice, reg::kChannelThermalFunction[s.channel],
                            reg::kDimmTemperatureOffset[s.slot], 4, &reading.temperature);
  return reading;
}

// A slot counts as populated only when its populated bit is set and its temperature field lies
// between 1 and 254. Temperatures of 0 and 255 never count.
bool Populated(const SlotReading& reading) {
  const uint64_t temperature = reg::kDimmTemperature.Extract(reading.temperature);
  return ((reading.technology >> reg::kDimmPopulatedBit) & 1) && temperature >= 1 &&
         temperature <= 254;
}

// Each package answers on its own bus, read from a per-processor register. In the default server,
// with 16 logical processors per package, processors 0 and 16 sit on different packages.
uint8_t UncoreBus(SimulatedMachine& machine, uint32_t processor) {
  return uint8_t(reg::kBusNumber.Extract(machine.Read(processor, reg::kUncoreBusNumbers)));
}

TEST(SimulatedConfigSpace, WindowBaseRegisterNeedsItsMask) {
  SimulatedMachine machine;
  // Read by literal address: the masked value must be the window base 0x80000000, and the raw
  // value must also carry other bits.
  PciConfigAddress address{0, 5, 0, 0x90};
  uint32_t raw = 0;
  ASSERT_TRUE(machine.msr->ReadPCIConfig(&address, &raw));
  EXPECT_EQ(raw & reg::kWindowBaseMask, 0x80000000u);
  EXPECT_NE(raw, raw & reg::kWindowBaseMask);

  address.offset = 0x91;  // not a dword
  EXPECT_FALSE(machine.msr->ReadPCIConfig(&address, &raw));
  // A refused read still clears the output.
  EXPECT_EQ(raw, 0u);
  address = {0, 6, 0, 0x90};  // no such device
  ASSERT_TRUE(machine.msr->ReadPCIConfig(&address, &raw));
  // An absent device reads as all ones, while the read call itself succeeds.
  EXPECT_EQ(raw, 0xFFFFFFFFu);
}

TEST(SimulatedConfigSpace, DefaultPopulationIsOneDimmPerChannelOnEveryPackage) {
  SimulatedMachine machine;
  for (uint32_t processor : {0u, 16u}) {
    const uint8_t bus = UncoreBus(machine, processor);
    for (uint32_t controller = 0; controller < 2; ++controller) {
      for (uint32_t channel = 0; channel < 4; ++channel) {
        for (uint32_t slot = 0; slot < 3; ++slot) {
          SCOPED_TRACE(::testing::Message() << "bus " << int(bus) << " controller " << controller
                                            << " channel " << channel << " slot " << slot);
          const SlotReading reading = ReadSlot(machine, bus, {controller, channel, slot});
          // By default only slot 0 of each channel holds a DIMM, on both controllers of both
          // packages.
          EXPECT_EQ(Populated(reading), slot == 0);
          if (slot == 0) {
            const uint64_t celsius = reg::kDimmTemperature.Extract(reading.temperature);
            // The default DIMM temperature lies between 30 and 40 degrees Celsius.
            EXPECT_GE(celsius, 30u);
            EXPECT_LE(celsius, 40u);
          }
        }
      }
    }
  }
}

TEST(SimulatedConfigSpace, ConfiguredPopulationAndItsBuffers) {
  SimulatedServerConfig config;
  // Each entry is controller, channel, slot. The population applies to every package, so package
  // 1, on processor 16's bus, shows it.
  config.dimms = {{0, 0, 0}, {0, 0, 1}, {0, 3, 2}};
  SimulatedMachine machine(config);
  const uint8_t bus = UncoreBus(machine, 16);
  EXPECT_TRUE(Populated(ReadSlot(machine, bus, {0, 0, 0})));
  EXPECT_TRUE(Populated(ReadSlot(machine, bus, {0, 0, 1})));
  EXPECT_TRUE(Populated(ReadSlot(machine, bus, {0, 3, 2})));
  EXPECT_FALSE(Populated(ReadSlot(machine, bus, {0, 1, 0})));
  EXPECT_FALSE(Populated(ReadSlot(machine, bus, {1, 0, 0})));

  // Buffer temperatures answer behind controller 0 (device 16) only.
  const MMConfigBase base = WindowBase(*machine.msr);
  // Functions 0, 1, 4 and 5 of the buffer device each report a temperature. Behind controller 0 it
  // lies between 1 and 99, while behind controller 1 it reads 0.
  for (uint32_t function : {0u, 1u, 4u, 5u}) {
    uint64_t present = 0;
    uint64_t absent = 0;
    machine.msr->ReadMMConfig(base, bus, reg::kBufferDevice[0], function,
                              reg::kBufferTemperatureOffset, 4, &present);
    machine.msr->ReadMMConfig(base, bus, reg::kBufferDevice[1], function,
                              reg::kBufferTemperatureOffset, 4, &absent);
    EXPECT_GT(present, 0u) << function;
    EXPECT_LT(present, 100u) << function;
    EXPECT_EQ(absent, 0u) << function;
  }
}

TEST(SimulatedConfigSpace, BusesWithoutAPackageHaveNoDevices) {
  SimulatedMachine machine;
  // Bus 0x3F belongs to no package in the default server, so the technology read returns all ones,
  // and Populated must still reject the slot.
  const SlotReading reading = ReadSlot(machine, 0x3F, {0, 0, 0});
  EXPECT_EQ(reading.technology, 0xFFFFFFFFu);
  EXPECT_FALSE(Populated(reading));
}

TEST(SimulatedConfigSpace, PhysicalReadsAnswerTheWindowAtEveryWidth) {
  SimulatedMachine machine;
  const MMConfigBase base = WindowBase(*machine.msr);
  // Package 1's channel 0 DIMM temperature: bus 0x7F, device 20, function 0, offset 0x150.
  const uint64_t address = 0x80000000u + 0x7F00000u + 0xA0000u + 0x150u;
  ASSERT_EQ(MMConfigAddress(base, 0x7F, 20, 0, 0x150), address);
  uint64_t dword = 0;
  ASSERT_TRUE(machine.msr->ReadPhysical(&address, 4, &dword));
  // 33 is that DIMM's temperature. Reads of one and two bytes at the same address return the same
  // low bytes.
  EXPECT_EQ(dword, 33u);
  uint64_t value = 0xAA;
  ASSERT_TRUE(machine.msr->ReadPhysical(&address, 1, &value));
  EXPECT_EQ(value, 33u);
  ASSERT_TRUE(machine.msr->ReadPhysical(&address, 2, &value));
  EXPECT_EQ(value, 33u);
  // Eight bytes take the slot-0 and slot-1 temperature registers; slot 1 is empty.
  ASSERT_TRUE(machine.msr->ReadPhysical(&address, 8, &value));
  EXPECT_EQ(value, 33u);
  // One byte lower, a two-byte read takes the byte before the register as its low byte and the
  // temperature as its high byte, giving 33 << 8 = 8448.
  const uint64_t unaligned = address - 1;
  ASSERT_TRUE(machine.msr->ReadPhysical(&unaligned, 2, &value));
  EXPECT_EQ(value, 33u << 8);

  // Widths 0, 3, 5 and 16 are refused, and each refusal clears the output, so the 0xAA sentinel
  // must come back as 0.
  for (uint32_t width : {0u, 3u, 5u, 16u}) {
    value = 0xAA;
    EXPECT_FALSE(machine.msr->ReadPhysical(&address, width, &value)) << width;
    EXPECT_EQ(value, 0u) << width;
  }
  // Reads fail below the base, at 0x90000000, and for four bytes starting at 0x8FFFFFFE, which
  // would cross 0x90000000. Each failure clears the output.
  for (uint64_t outside : {uint64_t{0x7FFFFFFC}, uint64_t{0x90000000}, uint64_t{0x8FFFFFFC} + 2}) {
    value = 0xAA;
    EXPECT_FALSE(machine.msr->ReadPhysical(&outside, 4, &value)) << std::hex << outside;
    EXPECT_EQ(value, 0u);
  }
  // Writes are refused both through the physical window and through PCI configuration space.
  EXPECT_FALSE(machine.msr->WritePhysical(&address, 4, &value));
  PciConfigWrite write{{0, 5, 0, 0x90}, 0};
  EXPECT_FALSE(machine.msr->WritePCIConfig(&write));
}

TEST(SimulatedMemoryFacts, TotalIsEveryDimmAndNodesFollowPackages) {
  SimulatedServerConfig config;
  config.shape = {4, 8, 2};
  config.dimms = {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}};
  config.dimmSizeMB = 32768;
  SimulatedMachine machine(config);
  MemoryFacts& memory = machine.platform.Memory();
  // Three DIMMs of 32768 MB on each of four packages give 4 × 3 × 32768 = 393216 MB.
  EXPECT_EQ(memory.TotalSystemMemoryMB(), 4 * 3 * 32768.0);
  for (uint32_t node = 0; node < 4; ++node) {
    // Each node reports free memory above zero and below the 98304 MB installed on one package.
    EXPECT_GT(memory.FreeNodeMemoryMB(node), 0.0) << node;
    EXPECT_LT(memory.FreeNodeMemoryMB(node), 3 * 32768.0) << node;
  }
  EXPECT_LT(memory.FreeNodeMemoryMB(0), memory.FreeNodeMemoryMB(1));  // the kernel lives on node 0
  // Node 4 does not exist and reports 0.
  EXPECT_EQ(memory.FreeNodeMemoryMB(4), 0.0);
}

}  // namespace
}  // namespace calyra::test
