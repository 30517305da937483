// Tests of memory discovery and DIMM, buffer and power readings over a register-file fake.
#include <gtest/gtest.h>

#include "hardware/CpuGenerations.h"
#include "hardware/MEM.h"
#include "hardware/PackageMemoryInfo.h"
#include "hardware/ProcessorTopology.h"
#include "hardware/UncoreConfigSpace.h"
#include "platform/MMConfig.h"
#include "platform/Registers.h"
#include "support/FakeMSR.h"
#include "support/FakePlatform.h"
#include "support/ManualClock.h"
#include "support/ScriptedMachine.h"

namespace calyra {
namespace {

using test::ApicIds;
using test::FakeMSR;
using test::FakeProcessors;
using test::ManualClock;
using test::ScriptedMachine;

// The window base expected once the low bits of the configuration read are masked off.
constexpr uint32_t kWindow = 0x80000000;
// Uncore bus number, handed to the CPU in bits 15..8 of its register and used in every DIMM
// address below.
constexpr uint8_t kBus = 0x7F;

// One package whose memory controllers answer in the configuration window.
class MemoryFixture {
 public:
  explicit MemoryFixture(uint32_t signatureEax, uint32_t platformId = 0)
      : processors(Machine(signatureEax).Processors(true)), topology(processors) {
    topology.enumerate();
    msr.Set(0, reg::kUncoreBusNumbers, uint64_t{kBus} << 8);
    // The platform id sits at bit 50; tests pass 2 or 7 to change which controllers and buffers
    // exist.
    msr.Set(0, reg::kPlatformId, uint64_t{platformId} << 50);
    // Offset 0x90 of device 0:5.0 gives the window; the memory test expects its low word to equal
    // kWindow, so the 0x03FFFFFF bits have to be masked.
    msr.pci[{0, 5, 0, 0x90}] = kWindow | 0x03FFFFFF;  // low bits are not part of the base
    // Built in dependency order, uncore from the CPU, memory from both, info from all three;
    // members are declared in that order, so info is destroyed first.
    cpu = CreateCpu(0, msr, topology);
    uncore = std::make_unique<UncoreConfigSpace>(*cpu);
    mem = CreateMem(*cpu, *uncore, msr);
    info = std::make_unique<PackageMemoryInfo>(*cpu, *mem, memory, clock);
  }

  static ScriptedMachine Machine(uint32_t signatureEax) {
    ScriptedMachine machine;
    // One package of two cores with two threads each.
    machine.apicIds = ApicIds(1, 2, 2, 6);
    machine.signatureEax = signatureEax;
    return machine;
  }

  // Puts a DIMM in a slot: technology bit 14 and the temperature byte.
  void Dimm(uint32_t controller, uint32_t channel, uint32_t slot, uint32_t temperature,
            bool technologyBit = true) {
    const MMConfigBase base{kWindow, 0};
    // Presence is bit 14 (0x4000) in the slot's technology register on the controller's main
    // device.
    msr.physical[MMConfigAddress(base, kBus, reg::kControllerMainDevice[controller],
                                 reg::kChannelTechnologyFunction[channel],
                                 reg::kDimmTechnologyOffset[slot])] = technologyBit ? 0x4000 : 0;
    // Channels 0 and 1 are on thermal device A, channels 2 and 3 on device B.
    const uint32_t device = channel < 2 ? reg::kControllerThermalDeviceA[controller]
                                        : reg::kControllerThermalDeviceB[controller];
    // The temperature is the low byte; the 0xABCD00 above it must be masked off, or the 35 and 38
    // readings would not come back.
    msr.physical[MMConfigAddress(base, kBus, device, reg::kChannelThermalFunction[channel],
                                 reg::kDimmTemperatureOffset[slot])] = 0xABCD00 | temperature;
  }

  FakeProcessors processors;
  ProcessorTopology topology;
  FakeMSR msr;
  test::FixedMemoryFacts memory;
  ManualClock clock;
  std::unique_ptr<CPU> cpu;
  std::unique_ptr<UncoreConfigSpace> uncore;
  std::unique_ptr<MEM> mem;
  std::unique_ptr<PackageMemoryInfo> info;
};

// (35 + 38) / 2 = 36.5 truncates to 36; controller 1, with no DIMM, reports 0.
TEST(MemoryTelemetry, ControllerTemperatureIsTheIntegerAverageOfItsDimms) {
  MemoryFixture f(0x406F1);
  f.Dimm(0, 0, 0, 35);
  f.Dimm(0, 0, 1, 38);
  f.mem->discover();
  EXPECT_EQ(f.uncore->Window().low, kWindow);
  EXPECT_EQ(f.mem->dimmCount, 2);
  EXPECT_TRUE(f.mem->controllers[0].present);
  EXPECT_FALSE(f.mem->controllers[1].present);

  MemoryMetrics metrics;
  f.info->sampleDimmTemperatures(metrics);
  EXPECT_EQ(metrics.controllerTemperature[0], 36);
  EXPECT_EQ(metrics.controllerTemperature[1], 0);
  EXPECT_EQ(f.mem->controllers[0].channels[0].dimms[1].temperature, 38);
}

// A slot counts only with bit 14 set and a temperature from 1 to 254: 0, 255 and a missing bit are
// rejected, 1 and 254 kept, so both DIMMs found are on controller 1.
TEST(MemoryTelemetry, ASlotNeedsTheTechnologyBitAndAPlausibleTemperature) {
  MemoryFixture f(0x406F1);
  f.Dimm(0, 1, 0, 0);          // bit set, temperature 0
  f.Dimm(0, 2, 0, 255);        // bit set, temperature 255
  f.Dimm(0, 3, 0, 40, false);  // temperature but no technology bit
  f.Dimm(1, 3, 2, 1);          // the lowest real reading, on device B of controller 1
  f.Dimm(1, 2, 1, 254);
  f.mem->discover();
  EXPECT_EQ(f.mem->dimmCount, 2);
  EXPECT_FALSE(f.mem->controllers[0].present);
  EXPECT_TRUE(f.mem->controllers[1].channels[3].dimms[2].populated);
  EXPECT_TRUE(f.mem->controllers[1].channels[2].dimms[1].populated);
}

// DIMM temperatures that could not be had used to vanish without a word.
TEST(MemoryTelemetry, WhyNoDimmCanBeReadIsSaidWithItsRemedy) {
  struct Case {
    const char* what;
    bool window;
    uint32_t readableBytes;
    bool dimm;
    const char* said;  // a part of the reason; "" for none
  };
  // Each case says whether the uncore device answers, how many configuration bytes the fake lets
  // be read, and whether a DIMM is placed.
  const Case cases[] = {
      {"a DIMM found", true, kConfigSpaceBytes, true, ""},
      {"no DIMM in any slot", true, kConfigSpaceBytes, false,
       "no memory controller of package 0 reports a populated DIMM slot"},
      {"no uncore device, as in a virtual machine", false, kConfigSpaceBytes, true,
       "no uncore device at PCI 0000:00:05.0"},
      {"a user without CAP_SYS_ADMIN, who cannot read the window either", false, 64, true,
       "only the first 64 bytes"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    MemoryFixture f(0x406F1);
    // Clearing the PCI map removes the uncore device at 0:5.0.
    if (!c.window) f.msr.pci.clear();
    f.msr.readableConfigBytes = c.readableBytes;
    // The uncore view and memory object are rebuilt so they start from the altered fake rather
    // than from the fixture's.
    f.uncore = std::make_unique<UncoreConfigSpace>(*f.cpu);
    f.mem = CreateMem(*f.cpu, *f.uncore, f.msr);
    if (c.dimm) f.Dimm(0, 0, 0, 35);
    f.mem->discover();
    // An empty expectation means no text at all; otherwise the text has a fixed prefix and
    // contains the case's reason.
    if (*c.said == '\0') {
      EXPECT_EQ(f.mem->dimmsUnavailable, "");
    } else {
      EXPECT_TRUE(f.mem->dimmsUnavailable.starts_with("DIMM temperatures are not available: "));
      EXPECT_NE(f.mem->dimmsUnavailable.find(c.said), std::string::npos) << f.mem->dimmsUnavailable;
    }
  }
  // A generation without DIMM temperatures has nothing to say.
  MemoryFixture client(0x306A9);
  client.mem->discover();
  EXPECT_EQ(client.mem->dimmsUnavailable, "");
}

TEST(MemoryTelemetry, SingleControllerPlatformsHaveNoDimmRows) {
  // With platform id 2 both signatures get one controller without channels, DRAM power and no DIMM
  // temperatures or buffers, though a DIMM is placed.
  for (uint32_t signatureEax : {0x306E4u, 0x206D7u}) {
    MemoryFixture f(signatureEax, 2);
    f.Dimm(0, 0, 0, 35);
    f.mem->discover();
    EXPECT_EQ(f.mem->controllerCount, 1);
    ASSERT_EQ(f.mem->controllers.size(), 1u);
    EXPECT_TRUE(f.mem->controllers[0].channels.empty());
    EXPECT_EQ(f.mem->dimmCount, 0);
    EXPECT_TRUE(f.mem->hasDramPower);
    EXPECT_FALSE(f.mem->hasDimmTemps);
    EXPECT_TRUE(f.mem->buffers.empty());
  }
}

// Two buffers per controller, on device 16 for controller 0 and 30 for controller 1; the even
// buffer has links 0 and 1 at functions 4 and 5, the odd one links 2 and 3 at functions 0 and 1.
TEST(MemoryTelemetry, BuffersBelongToControllersAndOddBuffersNumberLinksTwoAndThree) {
  MemoryFixture f(0x406F1);
  f.Dimm(0, 0, 0, 30);
  f.Dimm(1, 0, 0, 31);
  f.mem->discover();
  ASSERT_EQ(f.mem->buffers.size(), 4u);
  struct Expected {
    int32_t controller;
    uint32_t device;
    int32_t numbers[2];
    uint32_t functions[2];
  };
  const Expected expected[4] = {{0, 16, {0, 1}, {4, 5}},
                                {0, 16, {2, 3}, {0, 1}},
                                {1, 30, {0, 1}, {4, 5}},
                                {1, 30, {2, 3}, {0, 1}}};
  for (int b = 0; b < 4; ++b) {
    const MemoryBuffer& buffer = f.mem->buffers[b];
    EXPECT_TRUE(buffer.present);
    EXPECT_EQ(buffer.controller, expected[b].controller);
    EXPECT_EQ(buffer.device, expected[b].device);
    ASSERT_EQ(buffer.links.size(), 2u);
    for (int m = 0; m < 2; ++m) {
      EXPECT_EQ(buffer.links[m].number, expected[b].numbers[m]) << b << "/" << m;
      EXPECT_EQ(buffer.links[m].function, expected[b].functions[m]) << b << "/" << m;
    }
  }
}

TEST(MemoryTelemetry, BuffersOfAnAbsentControllerAreNotPresentAndOnlyTesselSamplesThem) {
  // Platform id 7 leaves controller 1 absent, so its buffer 2 is not present and has no links;
  // this signature reports no buffers to sample.
  MemoryFixture f(0x406F1, 7);
  f.Dimm(0, 0, 0, 30);
  f.mem->discover();
  EXPECT_TRUE(f.mem->buffers[1].present);
  EXPECT_FALSE(f.mem->buffers[2].present);
  EXPECT_TRUE(f.mem->buffers[2].links.empty());
  EXPECT_FALSE(f.info->hasMemoryBuffers());

  // The same platform id on 0x306E4 does give buffers, unlike id 2 in the single-controller test.
  MemoryFixture tessel(0x306E4, 7);
  tessel.Dimm(0, 0, 0, 30);
  tessel.mem->discover();
  EXPECT_TRUE(tessel.info->hasMemoryBuffers());
  // Buffer 0 link 1 is device 16, function 4 | 1 = 5, offset 0x808; sampling stores the 57 found
  // there.
  tessel.msr.physical[MMConfigAddress({kWindow, 0}, kBus, 16, 4 | 1, 0x808)] = 57;
  tessel.info->sampleBufferTemperatures();
  EXPECT_EQ(tessel.mem->buffers[0].links[1].temperature, 57);
}

TEST(MemoryTelemetry, GenerationsWithoutDimmTemperaturesFindNoDimm) {
  MemoryFixture f(0x306A9);  // a client part: no memory telemetry at all
  f.Dimm(0, 0, 0, 35);
  f.mem->discover();
  EXPECT_FALSE(f.mem->hasDramPower);
  EXPECT_EQ(f.mem->dimmCount, 0);
  // Reading a DIMM temperature on this generation returns 0 without any physical read.
  f.msr.physicalReads.clear();
  EXPECT_EQ(f.mem->readDimmTemperature(0, 0, 0), 0);
  EXPECT_TRUE(f.msr.physicalReads.empty());

  MemoryMetrics metrics;
  f.info->sampleDimmTemperatures(metrics);
  EXPECT_EQ(metrics.controllerTemperature[0], 0);
  EXPECT_EQ(metrics.controllerTemperature[1], 1) << "left as created";
}

// A wrap of the 32-bit counter used to cost a sample, shown as the power before it.
TEST(MemoryTelemetry, MemoryPowerScalesBy65536AndIsMeasuredAcrossAWrap) {
  MemoryFixture f(0x406F1);
  EnergyTrack power;
  // The first sample only sets the baseline.
  f.msr.Set(0, reg::kDramEnergyStatus, 0x10000000);
  f.info->sampleDramPower(power);
  f.clock.AdvanceSeconds(2);
  // 2 × 12 × 65536 counts in 2 s at 65536 counts per joule is 24 J / 2 s = 12 W.
  f.msr.Set(0, reg::kDramEnergyStatus, 0x10000000 + 2 * 12 * 65536);
  f.info->sampleDramPower(power);
  EXPECT_DOUBLE_EQ(power.rate, 12.0);
  // 9 W for a second, across the wrap.
  f.clock.AdvanceSeconds(1);
  f.msr.Set(0, reg::kDramEnergyStatus, 0xFFFFFFF0);
  f.info->sampleDramPower(power);
  f.clock.AdvanceSeconds(1);
  // 0x10 counts up to the wrap plus 9 × 65536 - 0x10 after it make 9 × 65536 counts, 9 J in 1 s.
  f.msr.Set(0, reg::kDramEnergyStatus, 9 * 65536 - 0x10);
  f.info->sampleDramPower(power);
  EXPECT_DOUBLE_EQ(power.rate, 9.0);
}

TEST(MemoryTelemetry, FreeMemoryComesFromThePackagesNode) {
  MemoryFixture f(0x406F1);
  f.mem->discover();
  // Both values come straight from test::FixedMemoryFacts, read after discover.
  EXPECT_DOUBLE_EQ(f.info->freeMemory(), 1000.0);
  EXPECT_DOUBLE_EQ(f.info->totalMemory(), 262144.0);
}

}  // namespace
}  // namespace calyra
