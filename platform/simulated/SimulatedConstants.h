// Every number that describes the simulated server: identity, fixed registers, idle point.
#pragma once

#include <cstdint>

#include "platform/Registers.h"

// Every number that describes the simulated Dunmere-EP server: its identity, its fixed register
// contents, its configuration window and its idle operating point. Kept in one place so that the
// machine can be tuned without touching the code that answers the registers.
namespace calyra::sim {

// ---- Shape limits ------------------------------------------------------------------------------

inline constexpr uint32_t kMaxPackages = 4;
inline constexpr uint32_t kMaxCoresPerPackage = 24;
inline constexpr uint32_t kMaxThreadsPerCore = 2;
inline constexpr uint32_t kMinDimmSizeMB = 1024;
inline constexpr uint32_t kMaxDimmSizeMB = 262144;

// ---- Identity -------------------------------------------------------------------------------

inline constexpr char kVendor[] = "GenuineKavex";
inline constexpr char kBrand[] = "Kavex(R) Xeron(R) CPU E5-2698 v4 @ 2.20GHz";
inline constexpr uint32_t kDefaultSignature = 0x406F1;
inline constexpr uint32_t kHighestBasicLeaf = 0xD;
inline constexpr uint32_t kHighestExtendedLeaf = 0x80000008;

// Leaf 1: CLFLUSH line size in quadwords (EBX 15..8) and the feature flags of a server part of
// this generation. EDX carries bit 3 and the multi-threading bit 28.
inline constexpr uint32_t kClflushQuadwords = 8;
inline constexpr uint32_t kFeatureFlagsEcx = 0x7FFEFBFF;
inline constexpr uint32_t kFeatureFlagsEdx = 0xBFEBFBFF;
// Leaf 0x80000001: LAHF in 64-bit mode, ABM, PREFETCHW; SYSCALL, NX, 1 GB pages, RDTSCP, long mode.
inline constexpr uint32_t kExtendedFeaturesEcx = 0x00000121;
inline constexpr uint32_t kExtendedFeaturesEdx = 0x2C100800;
// Leaf 6: digital thermal sensor, turbo, always-running APIC timer, power-limit notification,
// clock modulation, package thermal management; APERF/MPERF and the energy-performance bias;
// two interrupt thresholds.
inline constexpr uint32_t kThermalPowerEax = 0x77;
inline constexpr uint32_t kThermalPowerEbx = 0x2;
inline constexpr uint32_t kThermalPowerEcx = 0x9;
// Leaf 0xA: version 3, four 48-bit general counters per thread, seven architectural events;
// three 48-bit fixed counters.
inline constexpr uint32_t kPerfMonVersion = 3;
inline constexpr uint32_t kGeneralCounters = 4;
inline constexpr uint32_t kCounterWidth = 48;
inline constexpr uint32_t kArchitecturalEvents = 7;
inline constexpr uint32_t kFixedCounters = 3;
// Leaf 0x80000007 EDX bit 8: the time-stamp counter runs at a constant rate in every state.
inline constexpr uint32_t kInvariantTscBit = 1u << 8;
// Leaf 0x80000008 EAX: 46 physical and 48 linear address bits.
inline constexpr uint32_t kAddressSizes = 0x302E;
// Leaf 0x80000006 ECX: 256 KB second-level cache, 8-way, 64-byte lines.
inline constexpr uint32_t kExtendedL2Ecx = 0x01006040;

// Leaf 0xB: the thread level keeps one APIC-id bit even with SMT off, as hardware does, so a
// core's APIC id does not move when SMT is switched in the firmware.
inline constexpr uint32_t kThreadLevelShift = 1;
inline constexpr uint32_t kLevelTypeThread = 1;
inline constexpr uint32_t kLevelTypeCore = 2;

// Leaf 4 caches: type (1 data, 2 instruction, 3 unified), level, ways, sets of 64-byte lines.
// The third level is shared by the package and grows with its cores: 2.5 MB per core.
struct CacheGeometry {
  uint32_t type;
  uint32_t level;
  uint32_t ways;
  uint32_t sets;
  bool perCoreSets;  // sets multiply by the package's core count
};
inline constexpr uint32_t kCacheLineBytes = 64;
inline constexpr CacheGeometry kCaches[] = {
    {1, 1, 8, 64, false},    // L1 data, 32 KB
    {2, 1, 8, 64, false},    // L1 instruction, 32 KB
    {3, 2, 8, 512, false},   // L2, 256 KB
    {3, 3, 20, 2048, true},  // L3, 2.5 MB per core
};
inline constexpr uint32_t kCacheSelfInitialising = 1u << 8;

// ---- Fixed register contents ----------------------------------------------------------------

inline constexpr uint32_t kBusClockMHz = 100;
inline constexpr uint32_t kBaseRatio = 22;
inline constexpr uint32_t kMinimumRatio = 12;
inline constexpr uint32_t kPlatformId = 1;
inline constexpr uint32_t kMicrocodeRevision = 0x0B000021;
inline constexpr uint32_t kTemperatureTarget = 90;
inline constexpr uint32_t kTControl = 10;
inline constexpr uint32_t kTccOffset = 0;

// Power units: 1/8 W, 2^-14 J, 2^-10 s.
inline constexpr uint32_t kPowerUnitExponent = 3;
inline constexpr uint32_t kEnergyUnitExponent = 14;
inline constexpr uint32_t kTimeUnitExponent = 10;
inline constexpr uint32_t kTimeUnitShift = 16;
inline constexpr double kThermalDesignPowerWatts = 145.0;
inline constexpr double kPowerLimit1Watts = 145.0;
inline constexpr double kPowerLimit2Watts = 174.0;
inline constexpr uint64_t kPowerLimit1EnableClamp = (uint64_t{1} << 15) | (uint64_t{1} << 16);
inline constexpr uint64_t kPowerLimit2Enable = uint64_t{1} << 47;
// Memory energy counts in 2^-16 J whatever the power-unit register says.
inline constexpr double kDramEnergyUnitsPerJoule = 65536.0;

// Turbo ratio by active-core count, 1 to 24; falls as more cores are busy.
inline constexpr uint8_t kTurboRatios[24] = {36, 36, 34, 33, 32, 31, 30, 30, 29, 29, 28, 28,
                                             28, 27, 27, 27, 26, 26, 26, 26, 25, 25, 25, 25};

inline constexpr uint32_t kUncoreMaxRatio = 0x1C;
inline constexpr uint32_t kUncoreMinRatio = 0x0C;

// Fast strings, automatic thermal control, performance monitoring, enhanced frequency
// switching and MONITOR/MWAIT; turbo enabled (bit 38 clear).
inline constexpr uint64_t kMiscEnable = 0x850089;

// Uncore bus numbers: the buses are split evenly between the packages and each package's uncore
// sits on the last bus of its share (two packages: 0xFF and 0x7F). Register 0x300 carries the
// core bus below it in bits 7..0 and a valid bit 63.
inline constexpr uint32_t kBusCount = 256;
inline constexpr uint64_t kBusNumbersValidBit = uint64_t{1} << 63;

// Performance status carries the current ratio in all of bits 15..8.
inline constexpr reg::Field kPerfStatusRatio{8, 8};

// Thermal status as hardware fills it beside the readout: reading valid (bit 31) and a
// resolution of 1 degree (bits 30..27).
inline constexpr uint64_t kThermalReadingValid = uint64_t{1} << 31;
inline constexpr uint64_t kThermalResolutionOneDegree = uint64_t{1} << 27;
inline constexpr uint32_t kReadoutMax = 127;
// Thermal margin: degrees in bits 14..8, hundredths in 7..0, bit 15 when below zero (127 off).
inline constexpr uint32_t kMarginNegativeBit = 1u << 15;
inline constexpr double kMarginNegativeBias = 127.0;

// Fixed-counter enables: bit 32 + n of the global control, and the two ring bits of field n
// (4 bits per counter) of the fixed-counter control.
inline constexpr uint32_t kGlobalFixedEnableShift = 32;
inline constexpr uint32_t kFixedControlFieldBits = 4;
inline constexpr uint64_t kFixedControlRingMask = 0x3;

// Overclocking mailbox completion codes.
inline constexpr uint32_t kMailboxSuccess = 0;
inline constexpr uint32_t kMailboxInvalidCommand = 1;

// ---- Configuration window ---------------------------------------------------------------------

// The window base register (bus 0, device 5, function 0, offset 0x90) holds the base in bits
// 31..26 and the enable bit 0, which readers must mask away.
inline constexpr uint32_t kWindowBase = 0x80000000;
inline constexpr uint32_t kWindowEnableBit = 0x1;
inline constexpr uint64_t kWindowBytes = uint64_t{kBusCount} << 20;  // 1 MB per bus
inline constexpr uint32_t kConfigSpaceBytes = 4096;
// What a configuration read returns where no device answers.
inline constexpr uint32_t kNoDevice = 0xFFFFFFFF;

// Memory controllers and DIMMs of one package.
inline constexpr uint32_t kControllers = 2;
inline constexpr uint32_t kChannelsPerController = 4;
inline constexpr uint32_t kSlotsPerChannel = 3;
inline constexpr uint32_t kBufferFunctions[] = {0, 1, 4, 5};  // the links of a controller's buffers
inline constexpr uint32_t kDefaultDimmSizeMB = 16384;

// ---- Idle operating point -----------------------------------------------------------------------

// How long the machine has run when the program first looks: counters are not at zero.
inline constexpr uint64_t kUptimeMicroseconds = 3600ull * 1000000;
// Share of time each logical processor spends executing while idle (operating-system noise),
// and the ratio it runs at then: usage reads about 1 %, frequency the minimum ratio.
inline constexpr double kIdleActivity = 0.01;
inline constexpr uint32_t kIdleRatio = kMinimumRatio;
inline constexpr double kIdleInstructionsPerCycle = 0.8;
inline constexpr double kIdleVoltage = 0.75;
// Idle power per package by energy domain; the second power plane is unused on a server.
inline constexpr double kIdlePackageWatts = 28.0;
inline constexpr double kIdleCoreWatts = 9.0;
inline constexpr double kIdlePowerPlane1Watts = 0.0;
inline constexpr double kIdleDramWattsPerDimm = 0.75;
// Idle temperatures in degrees Celsius. DIMMs run warmer on higher channels and on the second
// controller, which sits downstream in the airflow.
inline constexpr double kIdleCoreTemperature = 38.0;
inline constexpr double kIdlePackageTemperature = 40.0;
inline constexpr double kIdleDimmTemperature = 33.0;
inline constexpr double kDimmWarmingPerChannel = 1.0;
inline constexpr double kDimmWarmingPerController = 2.0;
inline constexpr double kIdleBufferTemperature = 45.0;

// ---- Physical model under load ----------------------------------------------------------------
//
// The model integrates in steps at each read (SimulatedMachineState): within a step every
// processor keeps its ratio and every domain its power, so the counters are exact straight lines;
// between steps the power-limit controller and the temperatures move. The figures it reaches on
// the default 2x8x2 machine (TDP 145 W, PL1 145 W):
//   idle                      28 W package, 40 C package, 38 C cores, ratio 12 at 0.75 V
//   corewl1 TDP, every thread 130 W (90 % of TDP), ratio 30 (all-core turbo), about 81 C
//   the same, +50 mV offset   about 140.6 W (97 % of TDP), where the near-TDP ramp stops
//   corewl2 AVX/PMAX          would draw about 162 W at ratio 27; held at PL1 (145 W) near
//                             ratio 25 within a few seconds; about 87 C, cores about 88 C
//   memwl, every core         memory power 6 W -> 34 W, DIMMs about 14 C warmer

// Reads closer together than this after the last step extrapolate the counters instead of
// stepping, so a sampling tick of hundreds of reads costs one step at most.
inline constexpr uint64_t kMinStepMicroseconds = 1000;
// Longest step while the machine changes; a very long gap is cut into at most kMaxSteps steps.
inline constexpr uint64_t kMaxStepMicroseconds = 100000;
inline constexpr uint64_t kMaxSteps = 1000;

// A core whose busiest thread executes more than this share of the time counts as active for the
// turbo table; less busy cores stay at the idle ratio.
inline constexpr double kActiveCoreActivity = 0.25;
// Voltage rises linearly with the ratio from the idle operating point.
inline constexpr double kVoltsPerRatio = 0.014;
// The mailbox's voltage offset: an 11-bit two's-complement field in units of 1/1024 V.
inline constexpr double kVoltageOffsetVoltsPerUnit = 1.0 / 1024;
inline constexpr uint32_t kVoltageOffsetSignBit = 1u << 10;
inline constexpr int32_t kVoltageOffsetRange = 1 << 11;
// The power-limit controller caps the package ratio; when the power at the requested ratios is
// above the limit the cap moves towards the ratio that meets it with this time constant.
inline constexpr double kPowerLimitTimeConstantSeconds = 2.0;
// Bisection steps for the ratio that meets a power budget: 24 ratios / 2^20 is far below a bin.
inline constexpr int kBudgetBisectionSteps = 20;

// How each workload uses a core: switching activity relative to corewl1's mixed integer kernel
// (dynamic power scales with it), instructions per cycle, and the bins below the turbo ratio
// (wide vector units run at a lower ratio).
struct WorkloadProfile {
  double switching;
  double instructionsPerCycle;
  uint32_t ratioReduction;
};
// The operating system's own noise while idle switches like the integer kernel.
inline constexpr WorkloadProfile kIdleProfile{1.0, kIdleInstructionsPerCycle, 0};
inline constexpr WorkloadProfile kIntegerProfile{1.0, 2.0, 0};
inline constexpr WorkloadProfile kVectorProfile{1.6, 1.2, 3};
// PMAX.App runs corewl1's kernel; only its start differs.
inline constexpr WorkloadProfile kAppProfile = kIntegerProfile;
// A memory stream stalls the core most of the time.
inline constexpr WorkloadProfile kMemoryProfile{0.5, 0.3, 0};

// Dynamic core power is C * switching * f[GHz] * V^2. C is calibrated per machine so that
// corewl1 on every logical processor at the all-core turbo ratio draws this share of the TDP, as
// the part is rated: the TDP test stays below the limit and a voltage offset can close the gap.
inline constexpr double kTdpLoadShare = 0.90;
// The second thread of a busy core adds this share of switching on top of the busier one.
inline constexpr double kSmtExtraSwitching = 0.15;
// Package power above idle for every uncore ratio step above the lower limit.
inline constexpr double kUncoreWattsPerRatio = 0.25;

// Memory: a memwl thread with no delay moves one stream; this many streams saturate a package's
// controllers. The workload spins delay / K of each chunk's time, so its traffic is
// 1 / (1 + delay / K) of a full stream, K by operation.
inline constexpr double kStreamsToSaturateMemory = 8.0;
inline constexpr double kMemoryDelayUnitsRead = 280.0;
inline constexpr double kMemoryDelayUnitsWrite = 280.0;
inline constexpr double kMemoryDelayUnitsReadWrite = 220.0;
inline constexpr double kDramWattsPerDimmAtFullTraffic = 3.5;

// Thermal model: the package settles at ambient + R * P with a first-order lag; each core
// follows the package, cooler when idle and warmer when it draws more than its share.
inline constexpr double kPackageDegreesPerWatt = 0.40;
inline constexpr double kDefaultAmbientCelsius =
    kIdlePackageTemperature - kPackageDegreesPerWatt * kIdlePackageWatts;  // 28.8 C
inline constexpr uint32_t kMaxAmbientCelsius = 60;
inline constexpr double kPackageTimeConstantSeconds = 8.0;
inline constexpr double kCoreBelowPackageDegrees = kIdlePackageTemperature - kIdleCoreTemperature;
// Degrees a core runs above the package at its calibrated share of the TDP load's dynamic power.
inline constexpr double kCoreHotspotDegrees = 3.0;
inline constexpr double kCoreTimeConstantSeconds = 1.5;
// Above its budget the package is limited to the power at which it settles this far above its
// temperature target: the thermal control circuit throttles around its activation point.
inline constexpr double kThrottleOvershootDegrees = 1.0;
// Critical temperature: this far above the temperature target.
inline constexpr double kCriticalAboveTargetDegrees = 10.0;
// DIMMs warm with their own power, slowly.
inline constexpr double kDimmDegreesPerWatt = 4.0;
inline constexpr double kDimmTimeConstantSeconds = 20.0;

// Memory the operating system leaves free on a node: the first node holds the kernel.
inline constexpr double kFreeMemoryShareFirstNode = 0.82;
inline constexpr double kFreeMemoryShareOtherNodes = 0.94;

}  // namespace calyra::sim
