#include "platform/simulated/SimulatedMachineState.h"

#include <algorithm>
#include <cmath>

#include "platform/Registers.h"
#include "platform/simulated/SimulatedConstants.h"

namespace calyra {

namespace {

constexpr double kMicrosecondsPerSecond = 1e6;
constexpr double kEnergyUnitsPerJoule = double(uint64_t{1} << sim::kEnergyUnitExponent);

// Counts per microsecond of a clock at `ratio` times the bus clock.
double CyclesPerMicrosecond(double ratio) { return ratio * sim::kBusClockMHz; }

bool FixedCounterEnabled(uint64_t globalControl, uint64_t fixedControl, uint32_t counter) {
  const bool global = (globalControl >> (sim::kGlobalFixedEnableShift + counter)) & 1;
  const uint64_t rings =
      (fixedControl >> (sim::kFixedControlFieldBits * counter)) & sim::kFixedControlRingMask;
  return global && rings != 0;
}

}  // namespace

uint64_t LinearCounter::At(uint64_t micros) const {
  const double elapsed = static_cast<double>(micros - anchorMicros);
  return anchorValue + static_cast<uint64_t>(std::floor(carry + perMicrosecond * elapsed));
}

// The part of an event not yet counted is carried over, so re-anchoring at every step of the
// model loses nothing however many steps there are.
void LinearCounter::SetRate(uint64_t micros, double perMicrosecond) {
  const double counted = carry + this->perMicrosecond * static_cast<double>(micros - anchorMicros);
  const double whole = std::floor(counted);
  anchorValue += static_cast<uint64_t>(whole);
  carry = counted - whole;
  anchorMicros = micros;
  this->perMicrosecond = perMicrosecond;
}

SimulatedMachineState::SimulatedMachineState(const SimulatedServerConfig& config,
                                             const SimulatedTopology& topology,
                                             const SimulatedRegisterFile& registers,
                                             const LoadSource& load)
    : topology(topology),
      registers(registers),
      load(load),
      physics(config, topology, registers),
      loads(topology.ProcessorCount()),
      steppedUntil(sim::kUptimeMicroseconds),
      threads(topology.ProcessorCount()),
      energy(topology.Shape().packages),
      bufferTemperature(size_t{topology.Shape().packages} * sim::kControllers,
                        sim::kIdleBufferTemperature) {
  // The machine has idled since it powered on.
  timeStamp.SetRate(0, CyclesPerMicrosecond(sim::kBaseRatio));
  ApplyOperatingPoint(0);
}

void SimulatedMachineState::Advance(uint64_t now) {
  const uint64_t generation = load.Generation();
  if (!loadTaken || generation != loadGeneration) {
    StepTo(now);
    // The generation is taken before the snapshot, so a change in between is seen next time.
    loadGeneration = generation;
    loadTaken = true;
    load.Snapshot(loads);
    physics.SetLoads(loads);
    ApplyOperatingPoint(now);
    return;
  }
  if (now - steppedUntil >= sim::kMinStepMicroseconds) StepTo(now);
}

void SimulatedMachineState::StepTo(uint64_t now) {
  if (now <= steppedUntil) return;
  const uint64_t step = std::max(sim::kMaxStepMicroseconds, (now - steppedUntil) / sim::kMaxSteps);
  while (steppedUntil < now) {
    const uint64_t length = std::min(step, now - steppedUntil);
    physics.Evolve(static_cast<double>(length) / kMicrosecondsPerSecond);
    steppedUntil += length;
    ApplyOperatingPoint(steppedUntil);
  }
}

void SimulatedMachineState::ApplyOperatingPoint(uint64_t now) {
  physics.UpdateOperatingPoint();
  for (uint32_t processor = 0; processor < threads.size(); ++processor)
    RefreshThreadCounters(processor, now);
  for (uint32_t package = 0; package < energy.size(); ++package) {
    const double watts[kEnergyDomains] = {physics.PackagePower(package),
                                          physics.CoreDomainPower(package),
                                          sim::kIdlePowerPlane1Watts, physics.DramPower(package)};
    const double unitsPerJoule[kEnergyDomains] = {kEnergyUnitsPerJoule, kEnergyUnitsPerJoule,
                                                  kEnergyUnitsPerJoule,
                                                  sim::kDramEnergyUnitsPerJoule};
    for (int domain = 0; domain < kEnergyDomains; ++domain) {
      energy[package][domain].SetRate(
          now, watts[domain] * unitsPerJoule[domain] / kMicrosecondsPerSecond);
    }
  }
}

void SimulatedMachineState::RefreshThreadCounters(uint32_t processor, uint64_t now) {
  ThreadCounters& thread = threads[processor];
  const double activity = physics.ThreadActivity(processor);
  const double ratio = physics.CoreRatio(topology.Processor(processor).coreIndex);
  // Both cycle counts run only while the thread executes: reference cycles at the time-stamp
  // rate, core cycles at the core's ratio.
  const double referenceRate = activity * CyclesPerMicrosecond(sim::kBaseRatio);
  const double coreRate = activity * CyclesPerMicrosecond(ratio);
  thread.mperf.SetRate(now, referenceRate);
  thread.aperf.SetRate(now, coreRate);
  const double fixedRates[3] = {coreRate * physics.ThreadInstructionsPerCycle(processor), coreRate,
                                referenceRate};
  const uint64_t globalControl = registers.ThreadValue(reg::kGlobalPerfControl, processor);
  const uint64_t fixedControl = registers.ThreadValue(reg::kFixedCounterControl, processor);
  for (uint32_t counter = 0; counter < thread.fixed.size(); ++counter) {
    const bool enabled = FixedCounterEnabled(globalControl, fixedControl, counter);
    thread.fixed[counter].SetRate(now, enabled ? fixedRates[counter] : 0.0);
  }
}

void SimulatedMachineState::RegisterWritten(uint32_t address, uint32_t processor, uint64_t now) {
  StepTo(now);
  // Counter controls concern one thread; the turbo switch and the uncore limits move the whole
  // operating point.
  if (address == reg::kGlobalPerfControl || address == reg::kFixedCounterControl) {
    RefreshThreadCounters(processor, now);
    return;
  }
  ApplyOperatingPoint(now);
}

void SimulatedMachineState::VoltageOffsetWritten(uint32_t package, double volts, uint64_t now) {
  StepTo(now);
  physics.SetVoltageOffset(package, volts);
  ApplyOperatingPoint(now);
}

uint32_t SimulatedMachineState::Readout(double temperature, uint32_t package) const {
  const double target = static_cast<double>(
      reg::kProchotTemperature.extract(registers.PackageValue(reg::kTemperatureTarget, package)));
  const double below =
      std::clamp(std::round(target - temperature), 0.0, static_cast<double>(sim::kReadoutMax));
  return static_cast<uint32_t>(below);
}

uint64_t SimulatedMachineState::ThermalMargin(uint32_t package) const {
  const double target = static_cast<double>(
      reg::kProchotTemperature.extract(registers.PackageValue(reg::kTemperatureTarget, package)));
  constexpr double kLargestMargin = 127.99;  // seven bits of whole degrees
  double margin = std::min(target - physics.PackageTemperature(package), kLargestMargin);
  uint32_t sign = 0;
  if (margin < 0) {
    margin += sim::kMarginNegativeBias;
    sign = sim::kMarginNegativeBit;
  }
  const auto hundredths = static_cast<uint32_t>(std::lround(std::max(margin, 0.0) * 100.0));
  return sign | ((hundredths / 100) << 8) | (hundredths % 100);
}

uint64_t SimulatedMachineState::Read(uint32_t address, uint32_t processor, uint64_t now) {
  Advance(now);
  const VirtualProcessor& self = topology.Processor(processor);
  const ThreadCounters& thread = threads[processor];
  const std::array<LinearCounter, kEnergyDomains>& packageEnergy = energy[self.package];
  switch (address) {
    case reg::kTimeStampCounter:
      return timeStamp.At(now);
    case reg::kMperf:
      return thread.mperf.At(now);
    case reg::kAperf:
      return thread.aperf.At(now);
    case reg::kFixedCounter0:
    case reg::kFixedCounter0 + 1:
    case reg::kFixedCounter0 + 2:
      return thread.fixed[address - reg::kFixedCounter0].At(now);
    case reg::kPerfStatus: {
      const double volts = physics.CoreVoltage(self.coreIndex);
      return sim::kPerfStatusRatio.insert(
                 0, static_cast<uint64_t>(std::lround(physics.CoreRatio(self.coreIndex)))) |
             reg::kCoreVoltage.insert(
                 0, static_cast<uint64_t>(std::lround(volts * reg::kCoreVoltageScale)));
    }
    case reg::kThermalStatus:
      return sim::kThermalReadingValid | sim::kThermalResolutionOneDegree |
             physics.CoreThermalStatus(self.coreIndex) |
             reg::kDigitalReadout.insert(
                 0, Readout(physics.CoreTemperature(self.coreIndex), self.package));
    case reg::kPackageThermalStatus:
      return reg::kDigitalReadout.insert(
          0, Readout(physics.PackageTemperature(self.package), self.package));
    case reg::kThermalMargin:
      return ThermalMargin(self.package);
    case reg::kUncorePerfStatus:
      return reg::kUncoreCurrentRatio.insert(0, physics.UncoreRatio(self.package));
    case reg::kPackageEnergyStatus:
      return reg::kEnergyCounter.extract(packageEnergy[kPackageEnergy].At(now));
    case reg::kCoreEnergyStatus:
      return reg::kEnergyCounter.extract(packageEnergy[kCoreEnergy].At(now));
    case reg::kPowerPlane1EnergyStatus:
      return reg::kEnergyCounter.extract(packageEnergy[kPowerPlane1Energy].At(now));
    case reg::kDramEnergyStatus:
      return reg::kEnergyCounter.extract(packageEnergy[kDramEnergy].At(now));
    default:
      return 0;
  }
}

double SimulatedMachineState::DimmTemperature(uint32_t package, uint32_t controller,
                                              uint32_t channel, uint32_t slot) const {
  return physics.DimmTemperature(package, controller, channel, slot);
}

double SimulatedMachineState::BufferTemperature(uint32_t package, uint32_t controller) const {
  return bufferTemperature[size_t{package} * sim::kControllers + controller];
}

}  // namespace calyra
