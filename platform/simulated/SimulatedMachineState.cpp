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

size_t DimmIndex(uint32_t package, uint32_t controller, uint32_t channel, uint32_t slot) {
  return ((size_t{package} * sim::kControllers + controller) * sim::kChannelsPerController +
          channel) *
             sim::kSlotsPerChannel +
         slot;
}

bool FixedCounterEnabled(uint64_t globalControl, uint64_t fixedControl, uint32_t counter) {
  const bool global = (globalControl >> (sim::kGlobalFixedEnableShift + counter)) & 1;
  const uint64_t rings =
      (fixedControl >> (sim::kFixedControlFieldBits * counter)) & sim::kFixedControlRingMask;
  return global && rings != 0;
}

}  // namespace

uint64_t LinearCounter::At(uint64_t micros) const {
  const double elapsed = static_cast<double>(micros - anchorMicros);
  return anchorValue + static_cast<uint64_t>(std::llround(perMicrosecond * elapsed));
}

void LinearCounter::SetRate(uint64_t micros, double perMicrosecond) {
  anchorValue = At(micros);
  anchorMicros = micros;
  this->perMicrosecond = perMicrosecond;
}

SimulatedMachineState::SimulatedMachineState(const SimulatedServerConfig& config,
                                             const SimulatedTopology& topology,
                                             const SimulatedRegisterFile& registers)
    : topology(topology),
      registers(registers),
      threads(topology.ProcessorCount()),
      coreTemperature(topology.CoreCount(), sim::kIdleCoreTemperature),
      packages(topology.Shape().packages),
      dimmTemperature(DimmIndex(topology.Shape().packages, 0, 0, 0)),  // one past the last slot
      bufferTemperature(size_t{topology.Shape().packages} * sim::kControllers,
                        sim::kIdleBufferTemperature) {
  timeStamp.SetRate(0, CyclesPerMicrosecond(sim::kBaseRatio));
  for (uint32_t processor = 0; processor < threads.size(); ++processor) {
    threads[processor].activity = sim::kIdleActivity;
    threads[processor].ratio = sim::kIdleRatio;
    RefreshThreadCounters(processor, 0);
  }
  const double dramWatts = sim::kIdleDramWattsPerDimm * static_cast<double>(config.dimms.size());
  const double watts[kEnergyDomains] = {sim::kIdlePackageWatts, sim::kIdleCoreWatts,
                                        sim::kIdlePowerPlane1Watts, dramWatts};
  const double unitsPerJoule[kEnergyDomains] = {kEnergyUnitsPerJoule, kEnergyUnitsPerJoule,
                                                kEnergyUnitsPerJoule,
                                                sim::kDramEnergyUnitsPerJoule};
  for (PackageState& package : packages) {
    package.temperature = sim::kIdlePackageTemperature;
    package.voltage = sim::kIdleVoltage;
    for (int domain = 0; domain < kEnergyDomains; ++domain) {
      package.energy[domain].SetRate(
          0, watts[domain] * unitsPerJoule[domain] / kMicrosecondsPerSecond);
    }
  }
  for (uint32_t package = 0; package < packages.size(); ++package) {
    for (uint32_t controller = 0; controller < sim::kControllers; ++controller) {
      for (uint32_t channel = 0; channel < sim::kChannelsPerController; ++channel) {
        for (uint32_t slot = 0; slot < sim::kSlotsPerChannel; ++slot) {
          dimmTemperature[DimmIndex(package, controller, channel, slot)] =
              sim::kIdleDimmTemperature + channel * sim::kDimmWarmingPerChannel +
              controller * sim::kDimmWarmingPerController;
        }
      }
    }
  }
}

void SimulatedMachineState::RefreshThreadCounters(uint32_t processor, uint64_t now) {
  ThreadState& thread = threads[processor];
  const double referenceRate = thread.activity * CyclesPerMicrosecond(sim::kBaseRatio);
  const double coreRate = thread.activity * CyclesPerMicrosecond(thread.ratio);
  thread.mperf.SetRate(now, referenceRate);
  thread.aperf.SetRate(now, coreRate);
  const double fixedRates[3] = {coreRate * sim::kIdleInstructionsPerCycle, coreRate, referenceRate};
  const uint64_t globalControl = registers.ThreadValue(reg::kGlobalPerfControl, processor);
  const uint64_t fixedControl = registers.ThreadValue(reg::kFixedCounterControl, processor);
  for (uint32_t counter = 0; counter < thread.fixed.size(); ++counter) {
    const bool enabled = FixedCounterEnabled(globalControl, fixedControl, counter);
    thread.fixed[counter].SetRate(now, enabled ? fixedRates[counter] : 0.0);
  }
}

void SimulatedMachineState::RegisterWritten(uint32_t address, uint32_t processor, uint64_t now) {
  if (address == reg::kGlobalPerfControl || address == reg::kFixedCounterControl)
    RefreshThreadCounters(processor, now);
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
  double margin = std::min(target - packages[package].temperature, kLargestMargin);
  uint32_t sign = 0;
  if (margin < 0) {
    margin += sim::kMarginNegativeBias;
    sign = sim::kMarginNegativeBit;
  }
  const auto hundredths = static_cast<uint32_t>(std::lround(std::max(margin, 0.0) * 100.0));
  return sign | ((hundredths / 100) << 8) | (hundredths % 100);
}

uint32_t SimulatedMachineState::UncoreRatio(uint32_t package) const {
  // Idle uncore rests at its lower limit.
  return static_cast<uint32_t>(
      reg::kUncoreMinRatio.extract(registers.PackageValue(reg::kUncoreRatioLimit, package)));
}

uint64_t SimulatedMachineState::Read(uint32_t address, uint32_t processor, uint64_t now) const {
  const VirtualProcessor& self = topology.Processor(processor);
  const ThreadState& thread = threads[processor];
  const PackageState& package = packages[self.package];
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
    case reg::kPerfStatus:
      return sim::kPerfStatusRatio.insert(0, thread.ratio) |
             reg::kCoreVoltage.insert(
                 0, static_cast<uint64_t>(std::lround(package.voltage * reg::kCoreVoltageScale)));
    case reg::kThermalStatus:
      return sim::kThermalReadingValid | sim::kThermalResolutionOneDegree |
             reg::kDigitalReadout.insert(0, Readout(coreTemperature[self.coreIndex], self.package));
    case reg::kPackageThermalStatus:
      return reg::kDigitalReadout.insert(0, Readout(package.temperature, self.package));
    case reg::kThermalMargin:
      return ThermalMargin(self.package);
    case reg::kUncorePerfStatus:
      return reg::kUncoreCurrentRatio.insert(0, UncoreRatio(self.package));
    case reg::kPackageEnergyStatus:
      return reg::kEnergyCounter.extract(package.energy[kPackageEnergy].At(now));
    case reg::kCoreEnergyStatus:
      return reg::kEnergyCounter.extract(package.energy[kCoreEnergy].At(now));
    case reg::kPowerPlane1EnergyStatus:
      return reg::kEnergyCounter.extract(package.energy[kPowerPlane1Energy].At(now));
    case reg::kDramEnergyStatus:
      return reg::kEnergyCounter.extract(package.energy[kDramEnergy].At(now));
    default:
      return 0;
  }
}

double SimulatedMachineState::DimmTemperature(uint32_t package, uint32_t controller,
                                              uint32_t channel, uint32_t slot) const {
  return dimmTemperature[DimmIndex(package, controller, channel, slot)];
}

double SimulatedMachineState::BufferTemperature(uint32_t package, uint32_t controller) const {
  return bufferTemperature[size_t{package} * sim::kControllers + controller];
}

}  // namespace calyra
