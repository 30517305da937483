// Tests of PCI sysfs reads and of finding the configuration window on Linux.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>

#include "LinuxFixtures.h"
#include "platform/Registers.h"
#include "platform/linux/LinuxMSR.h"
#include "platform/linux/LinuxPciConfigFiles.h"
#include "platform/linux/LinuxProcessors.h"

namespace calyra {
namespace {

using testing::LittleEndian;
using testing::TempTree;

// This non-zero sentinel shows whether a failed read wrote zero into the buffer.
constexpr uint64_t kUnsetBuffer = 0xDEADBEEFCAFEF00D;

// An unreadable or unparsable file gives 0.
uint32_t HexFile(const std::string& path) {
  std::ifstream file(path);
  uint32_t value = 0;
  file >> std::hex >> value;
  return value;
}

// The first listed device is used, and its name must parse as segment 0000 with bus, device and
// function. The read dword must hold the vendor in its low 16 bits and the device in its high 16.
TEST(LinuxPciConfig, ReadsTheVendorAndDeviceOfAHostDevice) {
  const std::filesystem::path devices = kSysfsPciDevices;
  if (!std::filesystem::exists(devices) || std::filesystem::is_empty(devices)) {
    GTEST_SKIP() << "no PCI devices in sysfs on this host";
  }
  const std::filesystem::path device = *std::filesystem::directory_iterator(devices);
  PciConfigAddress address;
  ASSERT_EQ(std::sscanf(device.filename().c_str(), "0000:%x:%x.%x", &address.bus, &address.device,
                        &address.function),
            3);
  LinuxProcessors processors;
  LinuxMSR msr(processors);
  uint32_t value = 0;
  ASSERT_TRUE(msr.ReadPCIConfig(&address, &value));
  EXPECT_EQ(value & 0xFFFF, HexFile(device / "vendor"));
  EXPECT_EQ(value >> 16, HexFile(device / "device"));
}

// PCI sysfs and the ACPI table in a scratch tree. Bus 1 device 20 function 0 holds known values.
class LinuxConfigWindowFixture : public ::testing::Test {
 protected:
  static constexpr uint64_t kMcfgBase = 0x80000000;
  static constexpr uint32_t kUncoreRegisterBase = 0xE0000000;
  static constexpr uint32_t kDimmTemperature = 0x0000002D;
  static constexpr uint64_t kTechnology = 0x1122334455667788;
  static constexpr uint32_t kTemperatureOffset = 0x150;
  static constexpr uint32_t kTechnologyOffset = 0x80;
  static constexpr uint32_t kBus = 1;
  static constexpr uint32_t kDevice = 20;

  // 0000:01:14.0 is bus 1, device 20, function 0, with the dword at 0x150 and the qword at 0x80.
  // The uncore config's window register holds the base with 0x123 in its low bits. Every path
  // points into the scratch tree and the module directory list is empty.
  LinuxConfigWindowFixture() {
    std::string config(4096, '\0');
    config.replace(kTemperatureOffset, 4, LittleEndian(kDimmTemperature, 4));
    config.replace(kTechnologyOffset, 8, LittleEndian(kTechnology, 8));
    tree_.Write("pci/0000:01:14.0/config", config);
    // The uncore's own report of the window, with low bits that are not part of the base.
    std::string uncore(256, '\0');
    uncore.replace(reg::kWindowBaseOffset, 4, LittleEndian(kUncoreRegisterBase | 0x123, 4));
    tree_.Write("pci/0000:00:05.0/config", uncore);
    paths_.msrDevices = tree_.Path("dev/cpu");
    paths_.modprobeDirectories = {};
    paths_.pciDevices = tree_.Path("pci");
    paths_.mcfgTable = tree_.Path("MCFG");
  }

  // A 36-byte header, 8 reserved bytes, then one allocation per (base, segment).
  void WriteMcfg(std::initializer_list<std::pair<uint64_t, uint16_t>> allocations) const {
    // The 4-byte signature plus 40 zeros fill the 36-byte header and 8 reserved bytes, 44 in all.
    std::string table = "MCFG" + std::string(40, '\0');
    for (const auto& [base, segment] : allocations) {
      // Each 16-byte allocation holds the base, the segment, start bus 0, end bus 0xFF and four
      // reserved bytes.
      table += LittleEndian(base, 8) + LittleEndian(segment, 2) + std::string(1, '\0') +
               std::string(1, '\xFF') + std::string(4, '\0');
    }
    tree_.Write("MCFG", table);
  }

  // This matches MMConfigAddress with function 0: bus 1, device 20, offset 0x150 at 0x80000000
  // gives 0x801A0150.
  static uint64_t Address(uint64_t base, uint32_t bus, uint32_t device, uint32_t offset) {
    return base + (uint64_t{bus} << 20) + (uint64_t{device} << 15) + offset;
  }

  TempTree tree_;
  LinuxProcessors processors_{"/nonexistent"};
  LinuxMSRPaths paths_;
};

// The segment-1 entry comes first but is skipped; only the segment-0 base serves the read.
TEST_F(LinuxConfigWindowFixture, WindowBaseFromMcfgSegmentZero) {
  WriteMcfg({{0x40000000, 1}, {kMcfgBase, 0}});
  LinuxMSR msr(processors_, paths_);
  const uint64_t address = Address(kMcfgBase, kBus, kDevice, kTemperatureOffset);
  uint64_t value = kUnsetBuffer;
  EXPECT_TRUE(msr.ReadPhysical(&address, 4, &value));
  EXPECT_EQ(value, kDimmTemperature);
}

// With no MCFG file the window comes from the uncore register. The read at 0xE0000000 works only
// if 0x123 is dropped, and the MCFG address is then refused and zeroed.
TEST_F(LinuxConfigWindowFixture, WindowBaseFromTheUncoreWithoutMcfg) {
  LinuxMSR msr(processors_, paths_);
  uint64_t value = kUnsetBuffer;
  msr.ReadMMConfig({kUncoreRegisterBase, 0}, kBus, kDevice, 0, kTemperatureOffset, 4, &value);
  EXPECT_EQ(value, kDimmTemperature);
  const uint64_t mcfgAddress = Address(kMcfgBase, kBus, kDevice, kTemperatureOffset);
  EXPECT_FALSE(msr.ReadPhysical(&mcfgAddress, 4, &value));
  EXPECT_EQ(value, 0u);
}

// With neither MCFG nor the uncore file there is no window, so the read returns zero.
TEST_F(LinuxConfigWindowFixture, NoWindowRefusesEveryPhysicalRead) {
  std::filesystem::remove(tree_.Path("pci/0000:00:05.0/config"));
  LinuxMSR msr(processors_, paths_);
  uint64_t value = kUnsetBuffer;
  msr.ReadMMConfig({0, 0}, kBus, kDevice, 0, kTemperatureOffset, 4, &value);
  EXPECT_EQ(value, 0u);
}

// fromBase is signed so a case can fall below kMcfgBase. value is what the buffer must hold
// afterwards.
struct PhysicalCase {
  const char* name;
  int64_t fromBase;
  uint32_t width;
  bool ok;
  uint64_t value;
};

class LinuxPhysicalReads : public LinuxConfigWindowFixture,
                           public ::testing::WithParamInterface<PhysicalCase> {};

TEST_P(LinuxPhysicalReads, ServeOnlyTheConfigurationWindow) {
  const PhysicalCase& read = GetParam();
  WriteMcfg({{kMcfgBase, 0}});
  LinuxMSR msr(processors_, paths_);
  const uint64_t address = kMcfgBase + read.fromBase;
  uint64_t value = kUnsetBuffer;
  EXPECT_EQ(msr.ReadPhysical(&address, read.width, &value), read.ok);
  EXPECT_EQ(value, read.value);
}

// This equals 0x1A0000.
constexpr int64_t kFunction = (1 << 20) + (20 << 15);  // bus 1, device 20, function 0

// Word and Byte read inside the little-endian qword at 0x80, so 0x82 gives 0x5566 and 0x87 gives
// 0x11. An 8-byte read at 0xFFC crosses into the next function, bus 2 has no file, and 256 buses
// up lies past end bus 0xFF. Every refused case leaves 0.
INSTANTIATE_TEST_SUITE_P(
    Cases, LinuxPhysicalReads,
    ::testing::Values(PhysicalCase{"Dword", kFunction + 0x150, 4, true, 0x2D},
                      PhysicalCase{"Qword", kFunction + 0x80, 8, true, 0x1122334455667788},
                      PhysicalCase{"Word", kFunction + 0x82, 2, true, 0x5566},
                      PhysicalCase{"Byte", kFunction + 0x87, 1, true, 0x11},
                      PhysicalCase{"WidthThree", kFunction + 0x80, 3, false, 0},
                      PhysicalCase{"WidthZero", kFunction + 0x80, 0, false, 0},
                      PhysicalCase{"SpansTwoFunctions", kFunction + 0xFFC, 8, false, 0},
                      PhysicalCase{"AbsentDevice", (2 << 20) + 0x150, 4, false, 0},
                      PhysicalCase{"BelowTheWindow", -4, 4, false, 0},
                      PhysicalCase{"AboveTheWindow", int64_t{256} << 20, 4, false, 0}),
    [](const ::testing::TestParamInfo<PhysicalCase>& info) { return info.param.name; });

// Bus 3 has no sysfs directory, so the read fails and zeroes the output.
TEST_F(LinuxConfigWindowFixture, AbsentPciDeviceReadsAsZero) {
  LinuxMSR msr(processors_, paths_);
  const PciConfigAddress absent{3, 0, 0, 0};
  uint32_t value = 0xDEADBEEF;
  EXPECT_FALSE(msr.ReadPCIConfig(&absent, &value));
  EXPECT_EQ(value, 0u);
}

// The kernel serves a user without CAP_SYS_ADMIN only a device's 64-byte header: the files
// below stand in for what such a user and root read.
TEST(LinuxPciConfig, ReadableBytesAreProbedOnADevice) {
  struct Case {
    const char* what;
    size_t served;
    uint32_t readable;
  };
  // A 4096-byte file yields kConfigSpaceBytes and a 64-byte file yields 64. With no device to
  // probe, the full size is assumed.
  for (const Case& c : {Case{"root", 4096, kConfigSpaceBytes}, Case{"a plain user", 64, 64},
                        Case{"no device to ask", 0, kConfigSpaceBytes}}) {
    SCOPED_TRACE(c.what);
    TempTree tree;
    tree.MakeDirectory("pci");
    if (c.served > 0) tree.Write("pci/0000:00:00.0/config", std::string(c.served, '\x11'));
    EXPECT_EQ(ReadableConfigBytes(tree.Path("pci")), c.readable);
  }
}

}  // namespace
}  // namespace calyra
