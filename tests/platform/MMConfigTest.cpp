// Tests of configuration-register addresses in the memory-mapped window.
#include "platform/MMConfig.h"

#include <gtest/gtest.h>

#include "support/FakeMSR.h"

namespace calyra {
namespace {

constexpr MMConfigBase kBase{0x80000000, 0};

// The address is base + bus<<20 + device<<15 + function<<12 + offset. With every field at its
// maximum, 0xFFFFFFF is added to 0x80000000.
TEST(MMConfig, BusDeviceFunctionAndOffsetLandInTheirAddressBits) {
  // Bus 1 contributes 0x100000 and device 20 contributes 0xA0000.
  EXPECT_EQ(MMConfigAddress(kBase, 1, 20, 0, 0x150), 0x80000000u + 0x100000 + 0xA0000 + 0x150);
  EXPECT_EQ(MMConfigAddress(kBase, 0xFF, 0x1F, 7, 0xFFF), 0x8FFFFFFFu);
  // The second base field supplies bits 32 and up: 0x12 gives 0x1200000000.
  EXPECT_EQ(MMConfigAddress({0x80000000, 0x12}, 0, 0, 0, 0), 0x1280000000u);
}

// Device keeps 5 bits, function 3 and offset 12. A higher bit is dropped instead of carrying into
// the next field.
TEST(MMConfig, OverwideFieldsAreMaskedNotCarried) {
  EXPECT_EQ(MMConfigAddress(kBase, 0, 20 | 0x20, 0, 0), MMConfigAddress(kBase, 0, 20, 0, 0));
  EXPECT_EQ(MMConfigAddress(kBase, 0, 0, 2 | 0x8, 0), MMConfigAddress(kBase, 0, 0, 2, 0));
  EXPECT_EQ(MMConfigAddress(kBase, 0, 0, 0, 0x150 | 0x1000),
            MMConfigAddress(kBase, 0, 0, 0, 0x150));
}

// One 4-byte read is logged at the computed address. Width 3 zeroes the output and logs nothing.
TEST(MMConfig, ReadsGoThroughTheObjectsOwnPhysicalAccess) {
  test::FakeMSR msr;
  const uint64_t address = MMConfigAddress(kBase, 0x7F, 19, 2, 0x80);
  msr.physical[address] = 0x4000;
  uint64_t value = 99;
  msr.ReadMMConfig(kBase, 0x7F, 19, 2, 0x80, 4, &value);
  EXPECT_EQ(value, 0x4000u);
  ASSERT_EQ(msr.physicalReads.size(), 1u);
  EXPECT_EQ(msr.physicalReads[0], std::make_pair(address, 4u));

  msr.ReadMMConfig(kBase, 0x7F, 19, 2, 0x80, 3, &value);
  EXPECT_EQ(msr.physicalReads.size(), 1u) << "width 3 is refused before any access";
  EXPECT_EQ(value, 0u);
}

}  // namespace
}  // namespace calyra
