// Frequencies, voltages, power and temperatures of the simulated machine under its load.
#include "platform/simulated/SimulatedPhysics.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "platform/Registers.h"
#include "platform/simulated/SimulatedConstants.h"

namespace calyra {

namespace {

// This is a cap larger than any ratio, so taking the minimum with it leaves a requested ratio
// unchanged.
constexpr double kUncapped = std::numeric_limits<double>::max();
// A ratio divided by this gives gigahertz. Example: with a 100 MHz bus clock there are 10 ratios
// per gigahertz, so ratio 25 is 2.5 GHz.
constexpr double kRatiosPerGigahertz = 1000.0 / sim::kBusClockMHz;
constexpr uint32_t kTurboRatiosPerRegister = 8;
constexpr uint32_t kBitsPerByte = 8;
// There are three registers of eight byte-wide ratios each, covering active-core counts 1 to 24.
constexpr uint32_t kTurboRatioRegisters[] = {reg::kTurboRatioLimit, reg::kTurboRatioLimit1,
                                             reg::kTurboRatioLimit2};

const sim::WorkloadProfile& Profile(LoadKind kind) {
  switch (kind) {
    case LoadKind::kIdle:
      return sim::kIdleProfile;
    case LoadKind::kInteger:
      return sim::kIntegerProfile;
    case LoadKind::kVector:
      return sim::kVectorProfile;
    case LoadKind::kApp:
      return sim::kAppProfile;
    case LoadKind::kMemory:
      return sim::kMemoryProfile;
  }
  // This is reached only for a value outside the enum, which falls back to the idle profile.
  return sim::kIdleProfile;
}

// Even an idle thread shows kIdleActivity, so idle cores still count cycles and draw power.
double Activity(const ProcessorLoad& load) { return std::max(sim::kIdleActivity, load.busy); }

double VoltageAt(double ratio) {
  // Voltage rises linearly with the ratio from the idle point.
  return sim::kIdleVoltage + sim::kVoltsPerRatio * (ratio - sim::kIdleRatio);
}

// A large negative offset cannot take the supply below zero.
double CoreVolts(double ratio, double offset) { return std::max(0.0, VoltageAt(ratio) + offset); }

// One first-order lag: `value` after `seconds` on its way to `settled`.
double Approach(double value, double settled, double seconds, double timeConstant) {
  // After one time constant, about 63 percent of the gap is closed. Example: from 40 toward 60 for
  // one time constant gives 60 - 20 * e^-1, about 52.6.
  return settled + (value - settled) * std::exp(-seconds / timeConstant);
}

// The index is row-major over package, controller, channel and slot. DimmIndex(packages, 0, 0, 0)
// is therefore the total number of DIMM entries.
size_t DimmIndex(uint32_t package, uint32_t controller, uint32_t channel, uint32_t slot) {
  return ((size_t{package} * sim::kControllers + controller) * sim::kChannelsPerController +
          channel) *
             sim::kSlotsPerChannel +
         slot;
}

double IdleDimmTemperature(uint32_t controller, uint32_t channel) {
  return sim::kIdleDimmTemperature + channel * sim::kDimmWarmingPerChannel +
         controller * sim::kDimmWarmingPerController;
}

// There are 2^field power units per watt. Example: a field of 3 means eight units per watt, so one
// unit is 1/8 W.
double PowerUnitsPerWatt(const SimulatedRegisterFile& registers, uint32_t package) {
  return std::ldexp(
      1.0,
      static_cast<int>(reg::kPowerUnits.Extract(registers.PackageValue(reg::kPowerUnit, package))));
}

// The turbo ratio for `active` busy cores, 1 to 24, from the turbo ratio registers.
uint32_t TurboRatio(const SimulatedRegisterFile& registers, uint32_t package, uint32_t active) {
  // `active` must be at least 1. Example: 10 active cores give index 9, which is byte 1 (bits 8 to
  // 15) of the second register.
  const uint32_t index = active - 1;
  const uint64_t value =
      registers.PackageValue(kTurboRatioRegisters[index / kTurboRatiosPerRegister], package);
  return static_cast<uint32_t>((value >> (kBitsPerByte * (index % kTurboRatiosPerRegister))) &
                               0xFF);
}

}  // namespace

// Dynamic power per core is modelled as capacitance times switching times gigahertz times voltage
// squared. The capacitance is solved so that, at the calibration point, PowerAt equals
// kTdpLoadShare of the TDP. That power is idle package watts, plus uncore watts at the maximum
// uncore ratio, plus the per-core dynamic power above idle summed over all cores.
SimulatedPhysics::SimulatedPhysics(const SimulatedServerConfig& config,
                                   const SimulatedTopology& topology,
                                   const SimulatedRegisterFile& registers)
    : topology_(topology),
      registers_(registers),
      ambient_(config.ambientCelsius),
      dimmCount_(static_cast<uint32_t>(config.dimms.size())),
      loads_(topology.ProcessorCount()),
      cores_(topology.CoreCount()),
      packages_(topology.Shape().packages),
      dimmTemperature_(DimmIndex(topology.Shape().packages, 0, 0, 0)) {
  // Calibrate on package 0: every thread busy with the integer kernel at the all-core turbo
  // ratio draws kTdpLoadShare of the TDP, the uncore at its upper limit.
  const SimulatedShape& shape = topology.Shape();
  const double allCoreRatio = TurboRatio(registers, 0, shape.coresPerPackage);
  const double smtSwitching = shape.threadsPerCore > 1 ? 1.0 + sim::kSmtExtraSwitching : 1.0;
  // The TDP field is in power units, so dividing by units per watt gives watts.
  const double tdp = static_cast<double>(reg::kThermalDesignPower.Extract(
                         registers.PackageValue(reg::kPackagePowerInfo, 0))) /
                     PowerUnitsPerWatt(registers, 0);
  const uint64_t uncoreLimits = registers.PackageValue(reg::kUncoreRatioLimit, 0);
  const double uncoreWatts =
      sim::kUncoreWattsPerRatio * (static_cast<double>(reg::kUncoreMaxRatio.Extract(uncoreLimits)) -
                                   static_cast<double>(reg::kUncoreMinRatio.Extract(uncoreLimits)));
  const double idleSwitching = sim::kIdleActivity * sim::kIdleProfile.switching * smtSwitching;
  const double idlePerUnit =
      idleSwitching * sim::kIdleRatio / kRatiosPerGigahertz * sim::kIdleVoltage * sim::kIdleVoltage;
  // Full load assumes a switching of one per thread, raised by the SMT extra when cores have
  // siblings, at the all-core turbo voltage.
  const double fullPerUnit = smtSwitching * allCoreRatio / kRatiosPerGigahertz *
                             VoltageAt(allCoreRatio) * VoltageAt(allCoreRatio);
  capacitance_ = (sim::kTdpLoadShare * tdp - sim::kIdlePackageWatts - uncoreWatts) /
                 (shape.coresPerPackage * (fullPerUnit - idlePerUnit));
  idleDynamicPower_ = capacitance_ * idlePerUnit;
  referenceDynamicPower_ = capacitance_ * fullPerUnit;

  for (Core& core : cores_) core.temperature = sim::kIdleCoreTemperature;
  for (uint32_t package = 0; package < packages_.size(); ++package) {
    packages_[package].temperature = sim::kIdlePackageTemperature;
    // Packages start uncapped, so the first update only caps a package whose requests exceed its
    // budget.
    packages_[package].capRatio = kUncapped;
    for (uint32_t controller = 0; controller < sim::kControllers; ++controller) {
      for (uint32_t channel = 0; channel < sim::kChannelsPerController; ++channel) {
        for (uint32_t slot = 0; slot < sim::kSlotsPerChannel; ++slot)
          dimmTemperature_[DimmIndex(package, controller, channel, slot)] =
              IdleDimmTemperature(controller, channel);
      }
    }
  }
  // The derived ratios and powers are computed once here, so they are valid before the first load
  // or Evolve.
  UpdateOperatingPoint();
}

void SimulatedPhysics::SetLoads(const std::vector<ProcessorLoad>& newLoads) {
  // Processors beyond the new vector keep their previous loads, and entries beyond this machine's
  // processors are ignored.
  std::copy_n(newLoads.begin(), std::min(newLoads.size(), loads_.size()), loads_.begin());
}

void SimulatedPhysics::SetVoltageOffset(uint32_t package, double volts) {
  // The offset takes effect at the next UpdateOperatingPoint.
  packages_[package].voltageOffset = volts;
}

double SimulatedPhysics::ThreadActivity(uint32_t processor) const {
  return Activity(loads_[processor]);
}

double SimulatedPhysics::ThreadInstructionsPerCycle(uint32_t processor) const {
  return Profile(loads_[processor].kind).instructionsPerCycle;
}

double SimulatedPhysics::TemperatureTarget(uint32_t package) const {
  return static_cast<double>(
      reg::kProchotTemperature.Extract(registers_.PackageValue(reg::kTemperatureTarget, package)));
}

double SimulatedPhysics::DynamicPower(const Core& core, double ratio, double voltageOffset) const {
  const double volts = CoreVolts(ratio, voltageOffset);
  return capacitance_ * core.switching * ratio / kRatiosPerGigahertz * volts * volts;
}

// This is the package power if every core ran at the smaller of its request and `cap`. Each core's
// idle dynamic power is subtracted because kIdlePackageWatts already includes it, and the uncore
// is charged only above its lower limit.
double SimulatedPhysics::PowerAt(uint32_t package, double cap) const {
  const Package& state = packages_[package];
  const uint32_t perPackage = topology_.Shape().coresPerPackage;
  double dynamic = 0.0;
  for (uint32_t core = package * perPackage; core < (package + 1) * perPackage; ++core) {
    const Core& c = cores_[core];
    dynamic +=
        DynamicPower(c, std::min(c.requestedRatio, cap), state.voltageOffset) - idleDynamicPower_;
  }
  const uint64_t uncoreLimits = registers_.PackageValue(reg::kUncoreRatioLimit, package);
  const double uncoreWatts =
      sim::kUncoreWattsPerRatio * (static_cast<double>(state.uncoreRatio) -
                                   static_cast<double>(reg::kUncoreMinRatio.Extract(uncoreLimits)));
  return sim::kIdlePackageWatts + uncoreWatts + dynamic;
}

// The bisection keeps `low` within budget and `high` over it, assuming power grows with the cap.
// It returns the last good ratio after kBudgetBisectionSteps halvings. If even `low` is over
// budget, it returns `low`.
double SimulatedPhysics::RatioForBudget(uint32_t package, double low, double high,
                                        double budget) const {
  if (PowerAt(package, low) > budget) return low;
  for (int step = 0; step < sim::kBudgetBisectionSteps; ++step) {
    const double middle = (low + high) / 2;
    if (PowerAt(package, middle) > budget) {
      high = middle;
    } else {
      low = middle;
    }
  }
  return low;
}

void SimulatedPhysics::UpdateOperatingPoint() {
  for (uint32_t package = 0; package < packages_.size(); ++package) UpdatePackage(package);
}

void SimulatedPhysics::UpdatePackage(uint32_t package) {
  const SimulatedShape& shape = topology_.Shape();
  Package& state = packages_[package];
  const uint32_t firstCore = package * shape.coresPerPackage;

  // What each core runs and how many are active.
  uint32_t active = 0;
  double streams = 0.0;
  for (uint32_t core = 0; core < shape.coresPerPackage; ++core) {
    Core& c = cores_[firstCore + core];
    // The reduction is rebuilt on every update from the current loads.
    c.ratioReduction = 0;
    double busiest = 0.0;
    double most = 0.0;
    double least = 1.0;
    for (uint32_t thread = 0; thread < shape.threadsPerCore; ++thread) {
      // Logical processors are numbered core by core, so thread siblings have consecutive indices.
      const ProcessorLoad& load = loads_[(firstCore + core) * shape.threadsPerCore + thread];
      const sim::WorkloadProfile& profile = Profile(load.kind);
      const double switching = Activity(load) * profile.switching;
      most = std::max(most, switching);
      least = std::min(least, switching);
      busiest = std::max(busiest, load.busy);
      if (load.kind != LoadKind::kIdle)
        c.ratioReduction = std::max(c.ratioReduction, profile.ratioReduction);
      streams += load.traffic;
    }
    // With SMT, the busiest thread sets the switching and the least busy adds a share of its own.
    // Example: 0.8 and 0.2 with an extra of 0.25 give 0.85.
    c.switching = shape.threadsPerCore > 1 ? most + sim::kSmtExtraSwitching * least : most;
    // A core is active when any of its threads is busier than kActiveCoreActivity.
    c.active = busiest > sim::kActiveCoreActivity;
    if (c.active) ++active;
  }

  // Requested ratios: the turbo table for the active-core count, the base ratio where turbo is
  // switched off, fewer bins for wide vector work; idle cores rest at the idle ratio.
  const uint32_t baseRatio = static_cast<uint32_t>(
      reg::kMaxNonTurboRatio.Extract(registers_.PackageValue(reg::kPlatformInfo, package)));
  const uint32_t minimumRatio = static_cast<uint32_t>(
      reg::kMaxEfficiencyRatio.Extract(registers_.PackageValue(reg::kPlatformInfo, package)));
  // With no active core the table is not consulted, because TurboRatio needs at least one active
  // core.
  const uint32_t turbo = active > 0 ? TurboRatio(registers_, package, active) : baseRatio;
  double highest = minimumRatio;
  for (uint32_t core = 0; core < shape.coresPerPackage; ++core) {
    Core& c = cores_[firstCore + core];
    if (!c.active) {
      c.requestedRatio = sim::kIdleRatio;
    } else {
      const bool turboOff =
          (registers_.CoreValue(reg::kMiscEnable, firstCore + core) >> reg::kTurboDisableBit) & 1;
      const uint32_t ratio = turboOff ? baseRatio : turbo;
      // The profile's bins are taken off, but never below the minimum ratio. Example: ratio 30
      // with reduction 3 and minimum 12 gives 27, while ratio 14 with reduction 3 gives 12.
      c.requestedRatio =
          ratio > minimumRatio + c.ratioReduction ? ratio - c.ratioReduction : minimumRatio;
    }
    highest = std::max(highest, c.requestedRatio);
  }

  // The uncore runs at its upper limit while the package works, at its lower limit otherwise.
  const uint64_t uncoreLimits = registers_.PackageValue(reg::kUncoreRatioLimit, package);
  const auto uncoreMax = static_cast<uint32_t>(reg::kUncoreMaxRatio.Extract(uncoreLimits));
  const auto uncoreMin = static_cast<uint32_t>(reg::kUncoreMinRatio.Extract(uncoreLimits));
  // Taking the minimum keeps an idle package from exceeding the upper uncore limit when the lower
  // limit is set above it.
  state.uncoreRatio = active > 0 || streams > 0 ? uncoreMax : std::min(uncoreMin, uncoreMax);

  // The power budget: the first power limit, or less where the package would settle above its
  // temperature target (kThrottleOvershootDegrees). Within budget the cap follows the requests at
  // once; above it, it heads for the ratio that meets the budget (Evolve moves it there).
  const double powerLimit1 = static_cast<double>(reg::kPowerLimit1.Extract(
                                 registers_.PackageValue(reg::kPackagePowerLimit, package))) /
                             PowerUnitsPerWatt(registers_, package);
  // This inverts the settled temperature of Evolve (ambient plus degrees per watt times power).
  // Example: target 100, overshoot 2, ambient 25 and 0.3 degrees per watt give 77 / 0.3, about 257
  // W.
  const double thermalBudget =
      (TemperatureTarget(package) + sim::kThrottleOvershootDegrees - ambient_) /
      sim::kPackageDegreesPerWatt;
  const double budget = std::min(powerLimit1, thermalBudget);
  // A cap that starts to bind starts at the highest request.
  state.limited = PowerAt(package, highest) > budget;
  if (state.limited) {
    // A cap that is already binding keeps its lower value and goes on approaching the budget from
    // there. A new cap starts at the highest request because the previous cap was kUncapped.
    state.capRatio = std::min(state.capRatio, highest);
    state.budgetRatio = RatioForBudget(package, minimumRatio, highest, budget);
  } else {
    // Once within budget, the cap is lifted at once rather than relaxing.
    state.capRatio = kUncapped;
    state.budgetRatio = kUncapped;
  }

  double dynamic = 0.0;
  for (uint32_t core = firstCore; core < firstCore + shape.coresPerPackage; ++core) {
    Core& c = cores_[core];
    c.ratio = std::min(c.requestedRatio, state.capRatio);
    c.voltage = CoreVolts(c.ratio, state.voltageOffset);
    // Each core's dynamic power is kept because Evolve uses it for that core's hotspot.
    c.dynamicPower = DynamicPower(c, c.ratio, state.voltageOffset);
    dynamic += c.dynamicPower - idleDynamicPower_;
  }
  state.power = PowerAt(package, state.capRatio);
  state.coreDomainPower = sim::kIdleCoreWatts + dynamic;
  // Memory traffic saturates at 1 once the streams reach kStreamsToSaturateMemory.
  state.traffic = std::min(1.0, streams / sim::kStreamsToSaturateMemory);
  state.dramPower = dimmCount_ * (sim::kIdleDramWattsPerDimm +
                                  sim::kDramWattsPerDimmAtFullTraffic * state.traffic);
}

// Temperatures settle toward the power from the last UpdateOperatingPoint. Callers therefore
// recompute the operating point after each Evolve, as StepTo does.
void SimulatedPhysics::Evolve(double seconds) {
  const SimulatedShape& shape = topology_.Shape();
  for (uint32_t package = 0; package < packages_.size(); ++package) {
    Package& state = packages_[package];
    // The cap moves toward the budget ratio only while the package is limited. Otherwise it stays
    // at kUncapped.
    if (state.limited)
      state.capRatio =
          Approach(state.capRatio, state.budgetRatio, seconds, sim::kPowerLimitTimeConstantSeconds);
    state.temperature =
        Approach(state.temperature, ambient_ + sim::kPackageDegreesPerWatt * state.power, seconds,
                 sim::kPackageTimeConstantSeconds);
    const uint32_t firstCore = package * shape.coresPerPackage;
    for (uint32_t core = firstCore; core < firstCore + shape.coresPerPackage; ++core) {
      Core& c = cores_[core];
      // The share is 0 for a core at idle dynamic power and 1 for a core at the calibration point.
      const double share = (c.dynamicPower - idleDynamicPower_) / referenceDynamicPower_;
      const double settled =
          state.temperature - sim::kCoreBelowPackageDegrees + sim::kCoreHotspotDegrees * share;
      c.temperature = Approach(c.temperature, settled, seconds, sim::kCoreTimeConstantSeconds);
      // Events are logged one bit above their status bits and only accumulate here.
      // CoreThermalStatus reports them until something else clears the log.
      c.thermalLog |= ThermalEvents(c.temperature, package) << 1;
    }
    // The rise is the same for every DIMM of the package and grows with the package's traffic.
    const double dimmRise =
        sim::kDimmDegreesPerWatt * sim::kDramWattsPerDimmAtFullTraffic * state.traffic;
    for (uint32_t controller = 0; controller < sim::kControllers; ++controller) {
      for (uint32_t channel = 0; channel < sim::kChannelsPerController; ++channel) {
        const double settled = IdleDimmTemperature(controller, channel) + dimmRise;
        for (uint32_t slot = 0; slot < sim::kSlotsPerChannel; ++slot) {
          double& t = dimmTemperature_[DimmIndex(package, controller, channel, slot)];
          t = Approach(t, settled, seconds, sim::kDimmTimeConstantSeconds);
        }
      }
    }
  }
}

// Thermal status once the core reaches the throttling temperature (the target less the TCC
// offset), PROCHOT once it reaches the target itself, critical well above it; a reading rounds
// to whole degrees as the readout does.
uint64_t SimulatedPhysics::ThermalEvents(double temperature, uint32_t package) const {
  const double target = TemperatureTarget(package);
  const double tccOffset = static_cast<double>(
      reg::kTccOffset.Extract(registers_.PackageValue(reg::kTemperatureTarget, package)));
  const double degrees = std::round(temperature);
  uint64_t events = 0;
  // Example: target 100 with a TCC offset of 10 makes 89.6 degrees, which rounds to 90, set the
  // thermal status bit but not PROCHOT.
  if (degrees >= target - tccOffset) events |= reg::kThermalStatusBit;
  if (degrees >= target) events |= reg::kProchotBit;
  if (degrees >= target + sim::kCriticalAboveTargetDegrees) events |= reg::kCriticalTemperatureBit;
  return events;
}

uint64_t SimulatedPhysics::CoreThermalStatus(uint32_t coreIndex) const {
  const Core& c = cores_[coreIndex];
  // The core's package is its index divided by the cores per package. The current events are
  // combined with the accumulated log.
  return ThermalEvents(c.temperature, coreIndex / topology_.Shape().coresPerPackage) | c.thermalLog;
}

double SimulatedPhysics::DimmTemperature(uint32_t package, uint32_t controller, uint32_t channel,
                                         uint32_t slot) const {
  // This is the value as of the last Evolve, indexed the same way it was filled.
  return dimmTemperature_[DimmIndex(package, controller, channel, slot)];
}

}  // namespace calyra
