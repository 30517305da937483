#include "platform/simulated/SimulatedRegisterFile.h"

#include <cmath>
#include <iterator>

#include "platform/Registers.h"
#include "platform/simulated/SimulatedConstants.h"

namespace calyra {

namespace {

using enum RegisterScope;
using enum RegisterSource;

constexpr RegisterDescriptor kRegisters[] = {
    {reg::kTimeStampCounter, Thread, Dynamic, false},
    {reg::kPlatformId, Package, Stored, false},
    {reg::kMicrocodeSignature, Package, Stored, false},
    {reg::kPlatformInfo, Package, Stored, false},
    {reg::kMperf, Thread, Dynamic, false},
    {reg::kAperf, Thread, Dynamic, false},
    {reg::kOverclockingMailbox, Package, Mailbox, true},
    {reg::kPerfStatus, Thread, Dynamic, false},
    {reg::kThermalStatus, Core, Dynamic, false},
    {reg::kMiscEnable, Core, Stored, true},
    {reg::kThermalMargin, Package, Dynamic, false},
    {reg::kTemperatureTarget, Package, Stored, false},
    {reg::kTurboRatioLimit, Package, Stored, false},
    {reg::kTurboRatioLimit1, Package, Stored, false},
    {reg::kTurboRatioLimit2, Package, Stored, false},
    {reg::kPackageThermalStatus, Package, Dynamic, false},
    {reg::kUncoreBusNumbers, Package, Stored, false},
    {reg::kFixedCounter0, Thread, Dynamic, false},
    {reg::kFixedCounter0 + 1, Thread, Dynamic, false},
    {reg::kFixedCounter0 + 2, Thread, Dynamic, false},
    {reg::kFixedCounterControl, Thread, Stored, true},
    {reg::kGlobalPerfControl, Thread, Stored, true},
    {reg::kPowerUnit, Package, Stored, false},
    {reg::kPackagePowerLimit, Package, Stored, false},
    {reg::kPackageEnergyStatus, Package, Dynamic, false},
    {reg::kPackagePowerInfo, Package, Stored, false},
    {reg::kDramEnergyStatus, Package, Dynamic, false},
    {reg::kUncoreRatioLimit, Package, Stored, true},
    {reg::kUncorePerfStatus, Package, Dynamic, false},
    {reg::kCoreEnergyStatus, Package, Dynamic, false},
    {reg::kPowerPlane1EnergyStatus, Package, Dynamic, false},
};

uint64_t PowerField(double watts) {
  return static_cast<uint64_t>(std::lround(watts * (1u << sim::kPowerUnitExponent)));
}

// Eight turbo ratios, one byte per active-core count, starting at count first + 1.
uint64_t TurboRatioGroup(size_t first) {
  uint64_t value = 0;
  for (size_t i = 0; i < 8; ++i) value |= uint64_t{sim::kTurboRatios[first + i]} << (8 * i);
  return value;
}

uint64_t InitialValue(uint32_t address, uint32_t package, const SimulatedServerConfig& config,
                      const SimulatedTopology& topology) {
  switch (address) {
    case reg::kPlatformId:
      return reg::kPlatformIdField.insert(0, sim::kPlatformId);
    case reg::kMicrocodeSignature:
      return reg::kMicrocodeRevision.insert(0, sim::kMicrocodeRevision);
    case reg::kPlatformInfo:
      return reg::kMaxNonTurboRatio.insert(0, sim::kBaseRatio) |
             reg::kMaxEfficiencyRatio.insert(0, sim::kMinimumRatio) |
             reg::kSamplePart.insert(0, config.samplePart ? 1 : 0);
    case reg::kMiscEnable:
      return sim::kMiscEnable;
    case reg::kTemperatureTarget:
      return reg::kTControl.insert(0, sim::kTControl) |
             reg::kProchotTemperature.insert(0, sim::kTemperatureTarget) |
             reg::kTccOffset.insert(0, sim::kTccOffset);
    case reg::kTurboRatioLimit:
      return TurboRatioGroup(0);
    case reg::kTurboRatioLimit1:
      return TurboRatioGroup(8);
    case reg::kTurboRatioLimit2:
      return TurboRatioGroup(16);
    case reg::kUncoreBusNumbers: {
      const uint32_t bus = topology.UncoreBus(package);
      return sim::kBusNumbersValidBit | reg::kBusNumber.insert(0, bus) | (bus - 1);
    }
    case reg::kPowerUnit:
      return reg::kPowerUnits.insert(0, sim::kPowerUnitExponent) |
             reg::kEnergyUnits.insert(0, sim::kEnergyUnitExponent) |
             (uint64_t{sim::kTimeUnitExponent} << sim::kTimeUnitShift);
    case reg::kPackagePowerLimit:
      return reg::kPowerLimit1.insert(0, PowerField(sim::kPowerLimit1Watts)) |
             sim::kPowerLimit1EnableClamp |
             reg::kPowerLimit2.insert(0, PowerField(sim::kPowerLimit2Watts)) |
             sim::kPowerLimit2Enable;
    case reg::kPackagePowerInfo:
      return reg::kThermalDesignPower.insert(0, PowerField(sim::kThermalDesignPowerWatts));
    case reg::kUncoreRatioLimit:
      return reg::kUncoreMaxRatio.insert(0, sim::kUncoreMaxRatio) |
             reg::kUncoreMinRatio.insert(0, sim::kUncoreMinRatio);
    default:  // the counter controls start cleared
      return 0;
  }
}

uint32_t InstanceCount(RegisterScope scope, const SimulatedTopology& topology) {
  switch (scope) {
    case Package:
      return topology.Shape().packages;
    case Core:
      return topology.CoreCount();
    case Thread:
      break;
  }
  return topology.ProcessorCount();
}

size_t TableIndex(const RegisterDescriptor& reg) {
  return static_cast<size_t>(&reg - std::begin(kRegisters));
}

}  // namespace

const RegisterDescriptor* FindRegister(uint32_t address) {
  for (const RegisterDescriptor& reg : kRegisters) {
    if (reg.address == address) return &reg;
  }
  return nullptr;
}

uint32_t RegisterInstance(RegisterScope scope, const VirtualProcessor& processor,
                          uint32_t processorIndex) {
  switch (scope) {
    case Package:
      return processor.package;
    case Core:
      return processor.coreIndex;
    case Thread:
      break;
  }
  return processorIndex;
}

SimulatedRegisterFile::SimulatedRegisterFile(const SimulatedServerConfig& config,
                                             const SimulatedTopology& topology) {
  firstSlot.assign(std::size(kRegisters), 0);
  for (const RegisterDescriptor& reg : kRegisters) {
    if (reg.source != Stored) continue;
    firstSlot[TableIndex(reg)] = values.size();
    for (uint32_t instance = 0; instance < InstanceCount(reg.scope, topology); ++instance) {
      // Only package registers differ between packages.
      const uint32_t package = reg.scope == Package ? instance : 0;
      values.push_back(InitialValue(reg.address, package, config, topology));
    }
  }
}

size_t SimulatedRegisterFile::Slot(const RegisterDescriptor& reg, uint32_t instance) const {
  return firstSlot[TableIndex(reg)] + instance;
}

uint64_t SimulatedRegisterFile::Read(const RegisterDescriptor& reg, uint32_t instance) const {
  return values[Slot(reg, instance)];
}

void SimulatedRegisterFile::Write(const RegisterDescriptor& reg, uint32_t instance,
                                  uint64_t value) {
  values[Slot(reg, instance)] = value;
}

uint64_t SimulatedRegisterFile::PackageValue(uint32_t address, uint32_t package) const {
  return Read(*FindRegister(address), package);
}

uint64_t SimulatedRegisterFile::CoreValue(uint32_t address, uint32_t coreIndex) const {
  return Read(*FindRegister(address), coreIndex);
}

uint64_t SimulatedRegisterFile::ThreadValue(uint32_t address, uint32_t processor) const {
  return Read(*FindRegister(address), processor);
}

}  // namespace calyra
