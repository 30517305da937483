// The simulated server's register table and the stored values of each register's copies.
#include "platform/simulated/SimulatedRegisterFile.h"

#include <cmath>
#include <iterator>

#include "platform/Registers.h"
#include "platform/simulated/SimulatedConstants.h"

namespace calyra {

namespace {

using enum RegisterScope;
using enum RegisterSource;

// For each register this table holds its address, which processors share a copy, where its value
// comes from, and whether writes are accepted. FindRegister searches it linearly, and its order
// also fixes where each stored register's copies sit in the register file, through TableIndex. The
// three fixed counters sit at consecutive addresses from kFixedCounter0.
constexpr RegisterDescriptor kRegisters[] = {
    {reg::kTimeStampCounter, kThread, kDynamic, false},
    {reg::kPlatformId, kPackage, kStored, false},
    {reg::kMicrocodeSignature, kPackage, kStored, false},
    {reg::kPlatformInfo, kPackage, kStored, false},
    {reg::kMperf, kThread, kDynamic, false},
    {reg::kAperf, kThread, kDynamic, false},
    {reg::kOverclockingMailbox, kPackage, kMailbox, true},
    {reg::kPerfStatus, kThread, kDynamic, false},
    {reg::kThermalStatus, kCore, kDynamic, false},
    {reg::kMiscEnable, kCore, kStored, true},
    {reg::kThermalMargin, kPackage, kDynamic, false},
    {reg::kTemperatureTarget, kPackage, kStored, false},
    {reg::kTurboRatioLimit, kPackage, kStored, false},
    {reg::kTurboRatioLimit1, kPackage, kStored, false},
    {reg::kTurboRatioLimit2, kPackage, kStored, false},
    {reg::kPackageThermalStatus, kPackage, kDynamic, false},
    {reg::kUncoreBusNumbers, kPackage, kStored, false},
    {reg::kFixedCounter0, kThread, kDynamic, false},
    {reg::kFixedCounter0 + 1, kThread, kDynamic, false},
    {reg::kFixedCounter0 + 2, kThread, kDynamic, false},
    {reg::kFixedCounterControl, kThread, kStored, true},
    {reg::kGlobalPerfControl, kThread, kStored, true},
    {reg::kPowerUnit, kPackage, kStored, false},
    {reg::kPackagePowerLimit, kPackage, kStored, false},
    {reg::kPackageEnergyStatus, kPackage, kDynamic, false},
    {reg::kPackagePowerInfo, kPackage, kStored, false},
    {reg::kDramEnergyStatus, kPackage, kDynamic, false},
    {reg::kUncoreRatioLimit, kPackage, kStored, true},
    {reg::kUncorePerfStatus, kPackage, kDynamic, false},
    {reg::kCoreEnergyStatus, kPackage, kDynamic, false},
    {reg::kPowerPlane1EnergyStatus, kPackage, kDynamic, false},
};

// Converts watts to power-limit units of 1/2^kPowerUnitExponent watts, rounded to nearest. For
// example, an exponent of 3 gives 95.3 W × 8 = 762.4, which is stored as 762.
uint64_t PowerField(double watts) {
  return static_cast<uint64_t>(std::lround(watts * (1u << sim::kPowerUnitExponent)));
}

// Eight turbo ratios, one byte per active-core count, starting at count first + 1.
uint64_t TurboRatioGroup(size_t first) {
  uint64_t value = 0;
  // Byte i holds kTurboRatios[first + i], so with first = 8 the ratio at entry 10 lands in bits
  // 16–23. The callers pass 0, 8 and 16, so the table needs at least 24 entries.
  for (size_t i = 0; i < 8; ++i) value |= uint64_t{sim::kTurboRatios[first + i]} << (8 * i);
  return value;
}

// The power-on value of one stored register copy. Only the uncore bus numbers depend on `package`,
// and any stored register not listed here starts at zero.
uint64_t InitialValue(uint32_t address, uint32_t package, const SimulatedServerConfig& config,
                      const SimulatedTopology& topology) {
  switch (address) {
    case reg::kPlatformId:
      return reg::kPlatformIdField.Insert(0, sim::kPlatformId);
    case reg::kMicrocodeSignature:
      return reg::kMicrocodeRevision.Insert(0, sim::kMicrocodeRevision);
    case reg::kPlatformInfo:
      return reg::kMaxNonTurboRatio.Insert(0, sim::kBaseRatio) |
             reg::kMaxEfficiencyRatio.Insert(0, sim::kMinimumRatio) |
             reg::kSamplePart.Insert(0, config.samplePart ? 1 : 0);
    case reg::kMiscEnable:
      return sim::kMiscEnable;
    case reg::kTemperatureTarget:
      return reg::kTControl.Insert(0, sim::kTControl) |
             reg::kProchotTemperature.Insert(0, sim::kTemperatureTarget) |
             reg::kTccOffset.Insert(0, sim::kTccOffset);
    case reg::kTurboRatioLimit:
      return TurboRatioGroup(0);
    case reg::kTurboRatioLimit1:
      return TurboRatioGroup(8);
    case reg::kTurboRatioLimit2:
      return TurboRatioGroup(16);
    case reg::kUncoreBusNumbers: {
      const uint32_t bus = topology.UncoreBus(package);
      // The valid bit and the bus in its field are combined with the bus number one below,
      // unshifted in the low bits.
      return sim::kBusNumbersValidBit | reg::kBusNumber.Insert(0, bus) | (bus - 1);
    }
    case reg::kPowerUnit:
      return reg::kPowerUnits.Insert(0, sim::kPowerUnitExponent) |
             reg::kEnergyUnits.Insert(0, sim::kEnergyUnitExponent) |
             (uint64_t{sim::kTimeUnitExponent} << sim::kTimeUnitShift);
    case reg::kPackagePowerLimit:
      // Limit 1 is stored with its enable and clamp bits and limit 2 with its enable bit, and both
      // wattages are converted through PowerField.
      return reg::kPowerLimit1.Insert(0, PowerField(sim::kPowerLimit1Watts)) |
             sim::kPowerLimit1EnableClamp |
             reg::kPowerLimit2.Insert(0, PowerField(sim::kPowerLimit2Watts)) |
             sim::kPowerLimit2Enable;
    case reg::kPackagePowerInfo:
      return reg::kThermalDesignPower.Insert(0, PowerField(sim::kThermalDesignPowerWatts));
    case reg::kUncoreRatioLimit:
      return reg::kUncoreMaxRatio.Insert(0, sim::kUncoreMaxRatio) |
             reg::kUncoreMinRatio.Insert(0, sim::kUncoreMinRatio);
    default:  // the counter controls start cleared
      return 0;
  }
}

// Gives the number of copies a register of this scope needs: one per package, per core or per
// logical processor. The thread case leaves the switch so that every path reaches a return.
uint32_t InstanceCount(RegisterScope scope, const SimulatedTopology& topology) {
  switch (scope) {
    case kPackage:
      return topology.Shape().packages;
    case kCore:
      return topology.CoreCount();
    case kThread:
      break;
  }
  return topology.ProcessorCount();
}

// Finds a descriptor's position in kRegisters from its pointer difference, so it is meaningful
// only for references into kRegisters, such as those FindRegister returns.
size_t TableIndex(const RegisterDescriptor& reg) {
  return static_cast<size_t>(&reg - std::begin(kRegisters));
}

}  // namespace

// Does a linear search and returns null for an address the table does not list.
const RegisterDescriptor* FindRegister(uint32_t address) {
  for (const RegisterDescriptor& reg : kRegisters) {
    if (reg.address == address) return &reg;
  }
  return nullptr;
}

// The index returned here must follow the same numbering InstanceCount counts: the package number,
// the global core index, or the processor index for thread scope.
uint32_t RegisterInstance(RegisterScope scope, const VirtualProcessor& processor,
                          uint32_t processorIndex) {
  switch (scope) {
    case kPackage:
      return processor.package;
    case kCore:
      return processor.coreIndex;
    case kThread:
      break;
  }
  return processorIndex;
}

// Lays values_ out as one run of copies per stored register in table order, with firstSlot_
// holding where each run starts. Dynamic and mailbox registers get no slots, so their firstSlot_
// stays 0. For example, with 2 packages kPlatformId takes slots 0–1 and kMicrocodeSignature takes
// slots 2–3.
SimulatedRegisterFile::SimulatedRegisterFile(const SimulatedServerConfig& config,
                                             const SimulatedTopology& topology) {
  firstSlot_.assign(std::size(kRegisters), 0);
  for (const RegisterDescriptor& reg : kRegisters) {
    if (reg.source != kStored) continue;
    firstSlot_[TableIndex(reg)] = values_.size();
    for (uint32_t instance = 0; instance < InstanceCount(reg.scope, topology); ++instance) {
      // Only package registers differ between packages.
      const uint32_t package = reg.scope == kPackage ? instance : 0;
      values_.push_back(InitialValue(reg.address, package, config, topology));
    }
  }
}

// There is no bounds check, so `instance` must be below the copy count for the register's scope
// and `reg` must be a stored register.
size_t SimulatedRegisterFile::Slot(const RegisterDescriptor& reg, uint32_t instance) const {
  return firstSlot_[TableIndex(reg)] + instance;
}

uint64_t SimulatedRegisterFile::Read(const RegisterDescriptor& reg, uint32_t instance) const {
  return values_[Slot(reg, instance)];
}

void SimulatedRegisterFile::Write(const RegisterDescriptor& reg, uint32_t instance,
                                  uint64_t value) {
  values_[Slot(reg, instance)] = value;
}

uint64_t SimulatedRegisterFile::PackageValue(uint32_t address, uint32_t package) const {
  // The address must be a stored register in the table, because the result of FindRegister is
  // dereferenced as is; the same rule holds for CoreValue and ThreadValue.
  return Read(*FindRegister(address), package);
}

uint64_t SimulatedRegisterFile::CoreValue(uint32_t address, uint32_t coreIndex) const {
  return Read(*FindRegister(address), coreIndex);
}

uint64_t SimulatedRegisterFile::ThreadValue(uint32_t address, uint32_t processor) const {
  return Read(*FindRegister(address), processor);
}

}  // namespace calyra
