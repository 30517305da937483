// Register addresses and bit fields of the processors this program knows.
#pragma once

#include <cstdint>

// Register addresses and bit fields of the processors this program knows. The hardware model
// decodes them, the simulated server answers them and the Linux backend's write allow-list names
// them, so they are defined once, here.
namespace calyra::reg {

// Model-specific registers.
inline constexpr uint32_t kTimeStampCounter = 0x10;
inline constexpr uint32_t kPlatformId = 0x17;
inline constexpr uint32_t kMicrocodeSignature = 0x8B;
inline constexpr uint32_t kPlatformInfo = 0xCE;
inline constexpr uint32_t kMperf = 0xE7;
inline constexpr uint32_t kAperf = 0xE8;
inline constexpr uint32_t kOverclockingMailbox = 0x150;
inline constexpr uint32_t kPerfStatus = 0x198;
inline constexpr uint32_t kThermalStatus = 0x19C;
inline constexpr uint32_t kMiscEnable = 0x1A0;
inline constexpr uint32_t kThermalMargin = 0x1A1;
inline constexpr uint32_t kTemperatureTarget = 0x1A2;
inline constexpr uint32_t kTurboRatioLimit = 0x1AD;   // 1 to 8 active cores
inline constexpr uint32_t kTurboRatioLimit1 = 0x1AE;  // 9 to 16
inline constexpr uint32_t kTurboRatioLimit2 = 0x1AF;  // 17 to 24
inline constexpr uint32_t kPackageThermalStatus = 0x1B1;
inline constexpr uint32_t kUncoreBusNumbers = 0x300;
inline constexpr uint32_t kFixedCounter0 = 0x309;  // instructions retired; 0x30A, 0x30B follow
inline constexpr uint32_t kFixedCounterControl = 0x38D;
inline constexpr uint32_t kGlobalPerfControl = 0x38F;
inline constexpr uint32_t kPowerUnit = 0x606;
inline constexpr uint32_t kPackagePowerLimit = 0x610;
inline constexpr uint32_t kPackageEnergyStatus = 0x611;
inline constexpr uint32_t kPackagePowerInfo = 0x614;
inline constexpr uint32_t kDramEnergyStatus = 0x619;
inline constexpr uint32_t kUncoreRatioLimit = 0x620;
inline constexpr uint32_t kUncorePerfStatus = 0x621;
inline constexpr uint32_t kCoreEnergyStatus = 0x639;
inline constexpr uint32_t kPowerPlane1EnergyStatus = 0x641;

inline constexpr uint32_t kFixedCounterCount = 3;

// A bit field: `width` bits starting at `shift`.
struct Field {
  uint32_t shift;
  uint32_t width;
  constexpr uint64_t Mask() const {
    return width >= 64 ? ~uint64_t{0} : ((uint64_t{1} << width) - 1) << shift;
  }
  constexpr uint64_t Extract(uint64_t value) const { return (value & Mask()) >> shift; }
  constexpr uint64_t Insert(uint64_t value, uint64_t field) const {
    return (value & ~Mask()) | ((field << shift) & Mask());
  }
};

inline constexpr Field kPlatformIdField{50, 3};
inline constexpr Field kMicrocodeRevision{32, 32};
inline constexpr Field kMaxNonTurboRatio{8, 8};
inline constexpr Field kSamplePart{27, 1};
inline constexpr Field kMaxEfficiencyRatio{40, 8};
inline constexpr Field kCurrentRatio{8, 5};
inline constexpr Field kCoreVoltage{32, 16};
inline constexpr double kCoreVoltageScale = 8192.0;  // volts in units of 2^-13
inline constexpr Field kDigitalReadout{16, 7};       // degrees below the temperature target
inline constexpr Field kStatusLow{0, 32};
inline constexpr uint64_t kThermalStatusBit = 1u << 0;
inline constexpr uint64_t kProchotBit = 1u << 2;
inline constexpr uint64_t kCriticalTemperatureBit = 1u << 4;
inline constexpr uint32_t kTurboDisableBit = 38;
inline constexpr Field kThermalMarginField{0, 16};
inline constexpr Field kTControl{8, 8};
inline constexpr Field kProchotTemperature{16, 8};
inline constexpr Field kTccOffset{24, 8};
inline constexpr Field kBusNumber{8, 8};
inline constexpr Field kPowerUnits{0, 4};
inline constexpr Field kEnergyUnits{8, 5};
inline constexpr Field kPowerLimit1{0, 15};
inline constexpr Field kPowerLimit2{32, 15};
inline constexpr Field kEnergyCounter{0, 32};
inline constexpr Field kThermalDesignPower{0, 15};
inline constexpr Field kUncoreMaxRatio{0, 7};
inline constexpr Field kUncoreMinRatio{8, 7};
inline constexpr Field kUncoreCurrentRatio{0, 7};
inline constexpr double kDramEnergyDivisor = 65536.0;  // memory energy in units of 2^-16 J

// Overclocking mailbox: data in the low word, command in the high word; the answer carries a
// completion code in bits 39..32 and a busy bit in bit 63.
inline constexpr Field kMailboxData{0, 32};
inline constexpr Field kMailboxCommand{32, 32};
inline constexpr Field kMailboxCompletion{32, 8};
inline constexpr uint32_t kMailboxBusyBit = 63;
inline constexpr uint32_t kMailboxReadVoltageOffset = 0x80000011;
inline constexpr uint32_t kMailboxWriteVoltageOffset = 0x80000211;
inline constexpr Field kMailboxVoltageOffset{21, 11};

// What the sampler programs: fixed counters 0 to 2 enabled globally, each counting in all rings
// on any thread of the core.
inline constexpr uint64_t kGlobalControlFixedCounters = uint64_t{7} << 32;
inline constexpr uint64_t kFixedControlAllRingsAnyThread = 0x777;

// PCI bus 0, device 5, function 0: the configuration window base.
inline constexpr uint32_t kWindowBaseBus = 0;
inline constexpr uint32_t kWindowBaseDevice = 5;
inline constexpr uint32_t kWindowBaseFunction = 0;
inline constexpr uint32_t kWindowBaseOffset = 0x90;
inline constexpr uint32_t kWindowBaseMask = 0xFC000000;

// Integrated memory controllers in the configuration window, on the package's uncore bus.
inline constexpr uint32_t kControllerMainDevice[2] = {19, 22};
inline constexpr uint32_t kControllerThermalDeviceA[2] = {20, 23};  // channels 0 and 1
inline constexpr uint32_t kControllerThermalDeviceB[2] = {21, 24};  // channels 2 and 3
inline constexpr uint32_t kChannelThermalFunction[4] = {0, 1, 0, 1};
inline constexpr uint32_t kChannelTechnologyFunction[4] = {2, 3, 4, 5};
inline constexpr uint32_t kDimmTemperatureOffset[3] = {0x150, 0x154, 0x158};
inline constexpr uint32_t kDimmTechnologyOffset[3] = {0x80, 0x84, 0x88};
inline constexpr uint32_t kDimmPopulatedBit = 14;
inline constexpr Field kDimmTemperature{0, 8};
inline constexpr uint32_t kBufferDevice[2] = {16, 30};
inline constexpr uint32_t kBufferTemperatureOffset = 0x808;

}  // namespace calyra::reg
