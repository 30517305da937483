// One processor package: identity and caches, registers, mailbox and thermal readings.
#include "hardware/CPU.h"

#include <cstring>

#include "hardware/ProcessorTopology.h"
#include "hardware/Vendor.h"
#include "platform/IMSR.h"
#include "platform/ProcessorControl.h"
#include "platform/Registers.h"

namespace calyra {

namespace {

// smtActive needs this bit set in leaf 1 EDX and also more logical processors than cores in the
// package.
constexpr uint32_t kSmtFeatureBit = 1u << 3;     // leaf 1 EDX
constexpr uint32_t kSignatureMask = 0x00FFCFFF;  // leaf 1 EAX without bits 31..24 and 13..12
constexpr uint32_t kBytesPerKB = 1024;
// Each group has one register holding one ratio byte for each of 8 active-core counts, which
// covers 1 to 24 active cores.
constexpr uint32_t kTurboGroups = 3;
constexpr uint32_t kMaxTurboActiveCores = 24;
constexpr uint32_t kCoresPerTurboRegister = 8;
// Guards against a processor that never ends its list of caches.
constexpr uint32_t kMaxCacheEntries = 64;
constexpr uint32_t kCacheTypeData = 1;
constexpr uint32_t kCacheTypeInstruction = 2;
constexpr uint32_t kCacheTypeUnified = 3;

// The group number passed to turboRatio indexes this table, so the register order here is the
// group order.
constexpr uint32_t kTurboRatioRegisters[kTurboGroups] = {
    reg::kTurboRatioLimit, reg::kTurboRatioLimit1, reg::kTurboRatioLimit2};

// The extracted field is truncated to its low 32 bits.
uint32_t Field32(const reg::Field& field, uint64_t value) {
  return static_cast<uint32_t>(field.Extract(value));
}

// The exponent must be below 64 for the shift to be defined. For example, 3 gives 8.0.
double PowerOfTwo(uint32_t exponent) { return static_cast<double>(uint64_t{1} << exponent); }

// The vendor text without the padding some processors put around it.
std::string TrimmedVendorText(const std::string& text) {
  // The two-argument string constructor is needed so the set holds both space and NUL, because a
  // plain literal would end at the NUL.
  const size_t first = text.find_first_not_of(std::string(" \0", 2));
  // Text made only of spaces and NULs becomes empty.
  if (first == std::string::npos) return {};
  const size_t last = text.find_last_not_of(std::string(" \0", 2));
  // For example, "  Kavex\0" with first at 2 and last at 6 gives substr(2, 5), which is "Kavex".
  return text.substr(first, last - first + 1);
}

}  // namespace

// Each count comes from the topology before the body runs, because ReadIdentity compares them to
// set smtActive. The topology and register interface are kept as pointers, so both must outlive
// this object.
CPU::CPU(uint32_t package, IMSR& registers, ProcessorTopology& processorTopology)
    : cpuid1(std::make_unique<CpuidRegisters>()),
      packageIndex(package),
      firstProcessor(processorTopology.logicalProcessor(package, 0, 0)),
      topology(&processorTopology),
      msr(&registers),
      logicalCount(processorTopology.threadCount(static_cast<int32_t>(package), -1)),
      coreCount(processorTopology.coreCount(static_cast<int32_t>(package))) {
  // The CPUID instruction reports on whichever processor runs it, so the calling thread is pinned
  // to the package's first logical processor until RestoreProcessAffinity. Register reads instead
  // name their processor explicitly.
  ProcessorControl& processors = topology->Processors();
  // Every CPUID below must describe this package; a failed pin is not fatal.
  const SavedAffinity saved = processors.SaveProcessAffinity();
  processors.PinCurrentThread(firstProcessor);
  ReadIdentity();
  ReadCaches();
  temperatureTarget = Field32(reg::kProchotTemperature, ReadPackage(reg::kTemperatureTarget));
  busNumber = Field32(reg::kBusNumber, ReadPackage(reg::kUncoreBusNumbers));
  processors.RestoreProcessAffinity(saved);

  // This runs after the affinity is restored, which is allowed because ReadPackage addresses
  // firstProcessor directly and does not depend on where the thread runs.
  const uint64_t units = ReadPackage(reg::kPowerUnit);
  // Each divisor is 2 raised to its unit field. For example, a field of 14 gives 16384.0, and raw
  // counts are divided by that to get whole units.
  energyDivisor = PowerOfTwo(Field32(reg::kEnergyUnits, units));
  powerDivisor = PowerOfTwo(Field32(reg::kPowerUnits, units));
  // The DRAM divisor is a fixed constant and is not read from the unit register.
  dramEnergyDivisor = reg::kDramEnergyDivisor;
}

CPU::~CPU() = default;

void CPU::ReadIdentity() {
  ProcessorControl& processors = topology->Processors();
  // The brand text is read only when the highest extended leaf reaches kBrand2. Otherwise brand
  // stays empty.
  if (processors.Cpuid(cpuid_leaf::kHighestExtended, 0).eax >= cpuid_leaf::kBrand2) {
    for (uint32_t leaf = cpuid_leaf::kBrand0; leaf <= cpuid_leaf::kBrand2; ++leaf) {
      const CpuidRegisters part = processors.Cpuid(leaf, 0);
      // The buffer holds 17 zeroed bytes, so the 16 copied bytes are always NUL-terminated.
      // Appending stops at the first NUL inside a part.
      char text[17] = {};
      // The text follows register order: EAX, then EBX, ECX and EDX, four bytes each.
      std::memcpy(text, &part.eax, 4);
      std::memcpy(text + 4, &part.ebx, 4);
      std::memcpy(text + 8, &part.ecx, 4);
      std::memcpy(text + 12, &part.edx, 4);
      brand += text;
    }
  }

  *cpuid1 = processors.Cpuid(cpuid_leaf::kFeatures, 0);
  vendorString = VendorString(processors.Cpuid(cpuid_leaf::kVendor, 0));
  // The vendor is classified from the vendor text together with the base family taken from leaf 1.
  vendorCode = ClassifyVendor(vendorString, BaseFamily(*cpuid1));
  // A family-6 processor classed with the supported ones by its leaves shows its own text.
  vendorName = vendorString == kKavexVendorText ? "Kavex"
               : vendorCode == kVendorOther     ? "AMD"
               : vendorCode == kVendorKavex     ? TrimmedVendorText(vendorString)
                                                : "Unknown";

  // Worked example: EAX 0x000306C3 gives stepping 3, model 0xC, family 6, type 0, extended model
  // 3, extended family 0 and signature 0x306C3.
  const uint32_t eax = cpuid1->eax;
  stepping = eax & 0xF;
  model = (eax >> 4) & 0xF;
  family = (eax >> 8) & 0xF;
  processorType = (eax >> 12) & 0x3;
  extendedModel = (eax >> 16) & 0xF;
  extendedFamily = (eax >> 20) & 0xF;
  signature = eax & kSignatureMask;

  // Both conditions are needed: the feature bit alone does not make SMT active unless the topology
  // reports more threads than cores.
  smtActive = (cpuid1->edx & kSmtFeatureBit) != 0 && coreCount < logicalCount;
}

void CPU::ReadCaches() {
  ProcessorControl& processors = topology->Processors();
  // Subleaves are read in order. kMaxCacheEntries caps the walk even when no terminating entry
  // appears.
  for (uint32_t subleaf = 0; subleaf < kMaxCacheEntries; ++subleaf) {
    const CpuidRegisters cache = processors.Cpuid(cpuid_leaf::kCacheParameters, subleaf);
    // The walk ends at the first subleaf whose EAX bits 7..4 are all clear.
    if ((cache.eax & 0xF0) == 0) break;
    const uint64_t lineSize = (cache.ebx & 0xFFF) + 1;
    const uint64_t ways = (cache.ebx >> 22) + 1;
    const uint64_t sets = uint64_t{cache.ecx} + 1;
    uint64_t size = lineSize * ways * sets;
    // Sizes of 1024 bytes or more become KB (32768 becomes 32). A smaller total stays as its byte
    // count.
    if (size >= kBytesPerKB) size /= kBytesPerKB;
    const uint32_t type = cache.eax & 0x1F;
    const uint32_t level = (cache.eax >> 5) & 0x7;
    const uint32_t sizeField = static_cast<uint32_t>(size);
    // Every matching subleaf overwrites the field, so with several unified caches at level 3 or
    // above, the last one walked sets l3KB.
    if (type == kCacheTypeData && level == 1) l1DataKB = sizeField;
    if (type == kCacheTypeInstruction && level == 1) l1InstructionKB = sizeField;
    if (type == kCacheTypeUnified && level == 2) l2KB = sizeField;
    if (type == kCacheTypeUnified && level >= 3) l3KB = sizeField;
  }
}

// Generation constructors call this after the base constructor. Until then busClock is 0, so every
// frequency reads 0 and both flags are false.
void CPU::SetGenerationConstants(double busClockHz, bool packageEnergy, bool uncoreRatioControl) {
  busClock = busClockHz;
  hasPackageEnergy = packageEnergy;
  hasUncoreRatioControl = uncoreRatioControl;
}

// The result of ReadMSR is not checked. The value starts at 0, so a read that leaves it untouched
// returns 0.
uint64_t CPU::ReadRegister(uint32_t processor, uint32_t index) {
  uint64_t value = 0;
  msr->ReadMSR(processor, index, &value);
  return value;
}

bool CPU::WriteRegister(uint32_t processor, uint32_t index, uint64_t value) {
  return msr->WriteMSR(processor, index, &value);
}

// A core is addressed through its thread 0 within this package.
uint32_t CPU::CoreProcessor(uint32_t core) const {
  return topology->logicalProcessor(packageIndex, core, 0);
}

// Package-scope registers are read on the package's first logical processor.
uint64_t CPU::ReadPackage(uint32_t index) { return ReadRegister(firstProcessor, index); }

uint64_t CPU::ReadCore(uint32_t core, uint32_t index) {
  return ReadRegister(CoreProcessor(core), index);
}

// Thread-scope registers take a package-local logical index, which packageProcessor maps to a
// system processor.
uint64_t CPU::ReadThread(uint32_t index, uint32_t registerIndex) {
  return ReadRegister(packageProcessor(index), registerIndex);
}

// Raw counts are returned unscaled. Dividing by EnergyUnitDivisor, or DramEnergyUnitDivisor for
// DRAM, converts them.
double CPU::packageEnergyRaw() {
  return static_cast<double>(reg::kEnergyCounter.Extract(ReadPackage(reg::kPackageEnergyStatus)));
}

double CPU::coreEnergyRaw() {
  return static_cast<double>(reg::kEnergyCounter.Extract(ReadPackage(reg::kCoreEnergyStatus)));
}

double CPU::pp1EnergyRaw() {
  return static_cast<double>(
      reg::kEnergyCounter.Extract(ReadPackage(reg::kPowerPlane1EnergyStatus)));
}

double CPU::dramEnergyRaw() {
  return static_cast<double>(reg::kEnergyCounter.Extract(ReadPackage(reg::kDramEnergyStatus)));
}

// The field is divided by powerDivisor. For example, 1040 with a divisor of 8 gives 130.
double CPU::thermalDesignPower() {
  return static_cast<double>(
             reg::kThermalDesignPower.Extract(ReadPackage(reg::kPackagePowerInfo))) /
         powerDivisor;
}

double CPU::coreVoltage() {
  // Single precision, as the voltage has always been shown.
  const float volts = static_cast<float>(reg::kCoreVoltage.Extract(ReadPackage(reg::kPerfStatus))) /
                      static_cast<float>(reg::kCoreVoltageScale);
  // Returning promotes the float to double, but it keeps the float's rounding.
  return volts;
}

double CPU::currentRatio() {
  return static_cast<double>(reg::kCurrentRatio.Extract(ReadPackage(reg::kPerfStatus)));
}

// The value is kept in lastReadout, which packageTemperature and LastPackageReadout read back.
double CPU::packageReadout() {
  lastReadout =
      static_cast<double>(reg::kDigitalReadout.Extract(ReadPackage(reg::kPackageThermalStatus)));
  return lastReadout;
}

// The result is the target taken at construction minus the live readout, truncated toward zero.
// For example, 100 - 38.0 gives 62.
int CPU::packageTemperature() {
  packageReadout();
  return static_cast<int>(static_cast<double>(temperatureTarget) - lastReadout);
}

// Only the raw readout is returned; it is not turned into a temperature here.
uint32_t CPU::coreReadout(uint32_t core) {
  return Field32(reg::kDigitalReadout, ReadCore(core, reg::kThermalStatus));
}

uint32_t CPU::coreThermalStatus(uint32_t core) {
  return Field32(reg::kStatusLow, ReadCore(core, reg::kThermalStatus));
}

// This is a read-modify-write on the core's thread 0, where a set bit disables turbo. Only the
// write's success is returned, because the read is unchecked.
bool CPU::setTurbo(uint32_t core, bool enable) {
  const uint64_t turboDisable = uint64_t{1} << reg::kTurboDisableBit;
  uint64_t value = ReadCore(core, reg::kMiscEnable);
  value = enable ? value & ~turboDisable : value | turboDisable;
  return WriteRegister(CoreProcessor(core), reg::kMiscEnable, value);
}

bool CPU::isTurboEnabled(uint32_t core) {
  return (ReadCore(core, reg::kMiscEnable) & (uint64_t{1} << reg::kTurboDisableBit)) == 0;
}

// This reads the register live, while UncoreBus returns the value cached at construction.
uint32_t CPU::uncoreBusNumber() {
  return Field32(reg::kBusNumber, ReadPackage(reg::kUncoreBusNumbers));
}

uint32_t CPU::uncoreRatio() {
  return Field32(reg::kUncoreCurrentRatio, ReadPackage(reg::kUncorePerfStatus));
}

uint32_t CPU::uncoreMinRatio() {
  return Field32(reg::kUncoreMinRatio, ReadPackage(reg::kUncoreRatioLimit));
}

uint32_t CPU::uncoreMaxRatio() {
  return Field32(reg::kUncoreMaxRatio, ReadPackage(reg::kUncoreRatioLimit));
}

// The high 32 bits of the old value are kept unchanged, and the result is written on the first
// logical processor.
bool CPU::setUncoreMaxRatio(uint32_t ratio) {
  const uint64_t old = ReadPackage(reg::kUncoreRatioLimit);
  // The new low word keeps only the minimum-ratio field, so bits 31..15 and bit 7 clear.
  const uint64_t low = (old & reg::kUncoreMinRatio.Mask()) | (ratio & reg::kUncoreMaxRatio.Mask());
  const uint64_t value = (old & 0xFFFFFFFF00000000ull) | low;
  return WriteRegister(firstProcessor, reg::kUncoreRatioLimit, value);
}

double CPU::powerLimit1() {
  return static_cast<double>(reg::kPowerLimit1.Extract(ReadPackage(reg::kPackagePowerLimit))) /
         powerDivisor;
}

double CPU::powerLimit2() {
  return static_cast<double>(reg::kPowerLimit2.Extract(ReadPackage(reg::kPackagePowerLimit))) /
         powerDivisor;
}

uint64_t CPU::aperf(uint32_t index) { return ReadThread(index, reg::kAperf); }

uint64_t CPU::mperf(uint32_t index) { return ReadThread(index, reg::kMperf); }

uint64_t CPU::timeStampCounter(uint32_t index) { return ReadThread(index, reg::kTimeStampCounter); }

// A counter number at or past kFixedCounterCount returns 0 without any read. The registers are
// consecutive from kFixedCounter0.
uint64_t CPU::fixedCounter(uint32_t index, uint32_t counter) {
  if (counter >= reg::kFixedCounterCount) return 0;
  return ReadThread(index, reg::kFixedCounter0 + counter);
}

uint64_t CPU::instructionsRetired(uint32_t index) { return fixedCounter(index, 0); }

uint64_t CPU::unhaltedCoreCycles(uint32_t index) { return fixedCounter(index, 1); }

// This is the low byte of the first turbo register times the bus clock. For example, 38 × 100 MHz
// gives 3.8 GHz.
double CPU::maxTurboFrequency() {
  return static_cast<double>(ReadPackage(reg::kTurboRatioLimit) & 0xFF) * busClock;
}

// The register comes from the group, and the byte comes from the active-core count. For example,
// group 1 with 10 active cores reads byte 1 (bits 15..8) of kTurboRatioLimit1. Out-of-range
// arguments return 0.
uint32_t CPU::turboRatio(uint32_t group, uint32_t activeCores) {
  if (group >= kTurboGroups || activeCores < 1 || activeCores > kMaxTurboActiveCores) return 0;
  const uint32_t byte = (activeCores - 1) % kCoresPerTurboRegister;
  return static_cast<uint32_t>((ReadPackage(kTurboRatioRegisters[group]) >> (8 * byte)) & 0xFF);
}

// Both frequencies are a platform-info ratio times busClock, so they read 0 before
// SetGenerationConstants.
double CPU::baseFrequency() {
  return static_cast<double>(reg::kMaxNonTurboRatio.Extract(ReadPackage(reg::kPlatformInfo))) *
         busClock;
}

double CPU::minFrequency() {
  return static_cast<double>(reg::kMaxEfficiencyRatio.Extract(ReadPackage(reg::kPlatformInfo))) *
         busClock;
}

bool CPU::isSamplePart() { return reg::kSamplePart.Extract(ReadPackage(reg::kPlatformInfo)) != 0; }

uint32_t CPU::prochotTemperature() {
  return Field32(reg::kProchotTemperature, ReadPackage(reg::kTemperatureTarget));
}

uint32_t CPU::tccOffset() { return Field32(reg::kTccOffset, ReadPackage(reg::kTemperatureTarget)); }

uint32_t CPU::tControl() { return Field32(reg::kTControl, ReadPackage(reg::kTemperatureTarget)); }

uint32_t CPU::platformId() { return Field32(reg::kPlatformIdField, ReadPackage(reg::kPlatformId)); }

uint32_t CPU::microcodeRevision() {
  return Field32(reg::kMicrocodeRevision, ReadPackage(reg::kMicrocodeSignature));
}

double CPU::thermalMarginRaw() {
  return DecodeThermalMargin(Field32(reg::kThermalMarginField, ReadPackage(reg::kThermalMargin)));
}

// A single register read is split into all four fields, so they come from the same moment.
MailboxReading CPU::readMailbox() {
  const uint64_t value = ReadPackage(reg::kOverclockingMailbox);
  MailboxReading reading;
  reading.completionCode = Field32(reg::kMailboxCompletion, value);
  reading.busy = ((value >> reg::kMailboxBusyBit) & 1) != 0;
  reading.data = Field32(reg::kMailboxData, value);
  reading.highWord = Field32(reg::kMailboxCommand, value);
  return reading;
}

// The value is built by kMailboxCommand.Insert and written on the package's first logical
// processor. The result is the write's success.
bool CPU::writeMailbox(uint32_t data, uint32_t command) {
  const uint64_t value = reg::kMailboxCommand.Insert(data, command);
  return WriteRegister(firstProcessor, reg::kOverclockingMailbox, value);
}

ThreadPlace CPU::Place(uint32_t index) const { return topology->PlaceOf(packageIndex, index); }

// This leaves the calling thread pinned. Nothing here restores its previous affinity.
bool CPU::pinToPackage() { return topology->Processors().PinCurrentThread(firstProcessor); }

uint32_t CPU::packageProcessor(uint32_t index) const {
  return topology->packageProcessor(packageIndex, index);
}

// The low byte above 99 counts thousandths; otherwise it counts hundredths. Bits 14..8 are whole
// degrees, and bit 15 subtracts 127. For example, 0x0A19 gives 10.25, 0x0A7D gives 10.125, and
// 0x8A19 gives -116.75.
double DecodeThermalMargin(uint32_t raw) {
  constexpr uint32_t kThousandthsAbove = 99;
  constexpr uint32_t kNegativeBit = 1u << 15;
  constexpr double kNegativeOffset = 127.0;
  const uint32_t fraction = raw & 0xFF;
  const uint32_t whole = (raw >> 8) & 0x7F;
  double margin = whole + (fraction > kThousandthsAbove ? fraction / 1000.0 : fraction / 100.0);
  if (raw & kNegativeBit) margin -= kNegativeOffset;
  return margin;
}

}  // namespace calyra
