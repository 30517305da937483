// Advancing the simulated machine's counters and operating point through time.
#include "platform/simulated/SimulatedMachineState.h"

#include <algorithm>
#include <cmath>

#include "platform/Registers.h"
#include "platform/simulated/SimulatedConstants.h"

namespace calyra {

namespace {

constexpr double kMicrosecondsPerSecond = 1e6;
// One energy count is 2^-kEnergyUnitExponent joule, so a joule is 2^kEnergyUnitExponent counts.
constexpr double kEnergyUnitsPerJoule = double(uint64_t{1} << sim::kEnergyUnitExponent);

// Counts per microsecond of a clock at `ratio` times the bus clock.
double CyclesPerMicrosecond(double ratio) { return ratio * sim::kBusClockMHz; }

// A fixed counter runs only when its own enable bit in the global control is set and its field in
// the fixed control has at least one ring bit. Counter `counter` owns the field starting at bit
// kFixedControlFieldBits * counter. With four-bit fields, for instance, counter 1 would read bits
// 4 to 7.
bool FixedCounterEnabled(uint64_t globalControl, uint64_t fixedControl, uint32_t counter) {
  const bool global = (globalControl >> (sim::kGlobalFixedEnableShift + counter)) & 1;
  const uint64_t rings =
      (fixedControl >> (sim::kFixedControlFieldBits * counter)) & sim::kFixedControlRingMask;
  return global && rings != 0;
}

}  // namespace

// `micros` must not precede the anchor, since the difference is unsigned. Example: anchor value
// 100, carry 0.4 and 2.5 per microsecond, read 3 microseconds later: floor(0.4 + 7.5) = 7, giving
// 107.
uint64_t LinearCounter::At(uint64_t micros) const {
  const double elapsed = static_cast<double>(micros - anchorMicros_);
  return anchorValue_ + static_cast<uint64_t>(std::floor(carry_ + perMicrosecond_ * elapsed));
}

// The part of an event not yet counted is carried over, so re-anchoring at every step of the
// model loses nothing however many steps there are.
void LinearCounter::SetRate(uint64_t micros, double perMicrosecond) {
  // The time since the anchor is counted at the old rate, before the new rate replaces it.
  const double counted =
      carry_ + this->perMicrosecond_ * static_cast<double>(micros - anchorMicros_);
  const double whole = std::floor(counted);
  anchorValue_ += static_cast<uint64_t>(whole);
  // Only the whole counts move into the anchor value; the fraction stays in `carry_`. Example:
  // carry 0.4 and rate 2.5 over 3 microseconds give 7.9, so the anchor gains 7 and the carry
  // becomes 0.9.
  carry_ = counted - whole;
  anchorMicros_ = micros;
  this->perMicrosecond_ = perMicrosecond;
}

// `steppedUntil_` starts at kUptimeMicroseconds, so the physical model is never stepped through
// the time before that. The counters, however, are anchored at zero.
SimulatedMachineState::SimulatedMachineState(const SimulatedServerConfig& config,
                                             const SimulatedTopology& topology,
                                             const SimulatedRegisterFile& registers,
                                             const LoadSource& load)
    : topology_(topology),
      registers_(registers),
      load_(load),
      physics_(config, topology, registers),
      loads_(topology.ProcessorCount()),
      steppedUntil_(sim::kUptimeMicroseconds),
      threads_(topology.ProcessorCount()),
      energy_(topology.Shape().packages),
      bufferTemperature_(size_t{topology.Shape().packages} * sim::kControllers,
                         sim::kIdleBufferTemperature) {
  // The machine has idled since it powered on.
  timeStamp_.SetRate(0, CyclesPerMicrosecond(sim::kBaseRatio));
  // Every thread and energy counter is anchored at time zero at the idle operating point. A first
  // read at the uptime therefore already shows the whole uptime counted at idle rates.
  ApplyOperatingPoint(0);
}

// A load is taken up on the first call and whenever the load source reports a new generation.
// Otherwise the model only steps once enough time has gone by.
void SimulatedMachineState::Advance(uint64_t now) {
  const uint64_t generation = load_.Generation();
  if (!loadTaken_ || generation != loadGeneration_) {
    // The interval before the change is stepped with the old loads, so the counters charge it at
    // the old rates.
    StepTo(now);
    // The generation is taken before the snapshot, so a change in between is seen next time.
    loadGeneration_ = generation;
    loadTaken_ = true;
    load_.Snapshot(loads_);
    physics_.SetLoads(loads_);
    // The new loads change the operating point at `now`, not at the end of an earlier step.
    ApplyOperatingPoint(now);
    return;
  }
  // Reads closer than kMinStepMicroseconds to the last step just extrapolate the counters. A `now`
  // before `steppedUntil_` wraps the unsigned difference, but StepTo then returns at once.
  if (now - steppedUntil_ >= sim::kMinStepMicroseconds) StepTo(now);
}

void SimulatedMachineState::StepTo(uint64_t now) {
  if (now <= steppedUntil_) return;
  // The step is kMaxStepMicroseconds unless the gap would need more than kMaxSteps of those. In
  // that case it grows to gap / kMaxSteps, which keeps the loop to about kMaxSteps rounds plus one
  // for the remainder of the division. If kMaxStepMicroseconds were 1000 and kMaxSteps 100, a gap
  // of 1,000,000 would take 100 steps of 10,000.
  const uint64_t step = std::max(sim::kMaxStepMicroseconds, (now - steppedUntil_) / sim::kMaxSteps);
  while (steppedUntil_ < now) {
    // The last step is shortened so the model lands exactly on `now`.
    const uint64_t length = std::min(step, now - steppedUntil_);
    physics_.Evolve(static_cast<double>(length) / kMicrosecondsPerSecond);
    steppedUntil_ += length;
    // Rates are re-anchored at each step boundary, so counters and energy follow the model
    // piecewise instead of using one rate for the whole gap.
    ApplyOperatingPoint(steppedUntil_);
  }
}

// Every counter's new rate starts at `now`. This must be called only after the model has been
// stepped to `now`, or the interval in between would be charged at the new rates.
void SimulatedMachineState::ApplyOperatingPoint(uint64_t now) {
  physics_.UpdateOperatingPoint();
  for (uint32_t processor = 0; processor < threads_.size(); ++processor)
    RefreshThreadCounters(processor, now);
  for (uint32_t package = 0; package < energy_.size(); ++package) {
    // These entries must stay in the order of the Energy enum. Power plane 1 draws a constant idle
    // power.
    const double watts[kEnergyDomains] = {physics_.PackagePower(package),
                                          physics_.CoreDomainPower(package),
                                          sim::kIdlePowerPlane1Watts, physics_.DramPower(package)};
    const double unitsPerJoule[kEnergyDomains] = {kEnergyUnitsPerJoule, kEnergyUnitsPerJoule,
                                                  kEnergyUnitsPerJoule,
                                                  sim::kDramEnergyUnitsPerJoule};
    for (int domain = 0; domain < kEnergyDomains; ++domain) {
      // Watts times counts per joule, divided by 1e6, gives counts per microsecond. Example: 100 W
      // at 16,384 counts per joule is 1,638,400 counts per second, which is about 1.64 per
      // microsecond.
      energy_[package][domain].SetRate(
          now, watts[domain] * unitsPerJoule[domain] / kMicrosecondsPerSecond);
    }
  }
}

void SimulatedMachineState::RefreshThreadCounters(uint32_t processor, uint64_t now) {
  ThreadCounters& thread = threads_[processor];
  const double activity = physics_.ThreadActivity(processor);
  const double ratio = physics_.CoreRatio(topology_.Processor(processor).coreIndex);
  // Both cycle counts run only while the thread executes: reference cycles at the time-stamp
  // rate, core cycles at the core's ratio.
  const double referenceRate = activity * CyclesPerMicrosecond(sim::kBaseRatio);
  // Example: activity 0.5, a 100 MHz bus clock and a core ratio of 30 give 0.5 * 3000 = 1500 core
  // cycles per microsecond.
  const double coreRate = activity * CyclesPerMicrosecond(ratio);
  thread.mperf.SetRate(now, referenceRate);
  thread.aperf.SetRate(now, coreRate);
  // Fixed counter 0 counts instructions (core cycles times the workload's instructions per cycle),
  // counter 1 counts core cycles and counter 2 counts reference cycles.
  const double fixedRates[3] = {coreRate * physics_.ThreadInstructionsPerCycle(processor), coreRate,
                                referenceRate};
  // The controls are read fresh from the register file, so a write only takes effect through
  // RegisterWritten or the next operating-point update.
  const uint64_t globalControl = registers_.ThreadValue(reg::kGlobalPerfControl, processor);
  const uint64_t fixedControl = registers_.ThreadValue(reg::kFixedCounterControl, processor);
  for (uint32_t counter = 0; counter < thread.fixed.size(); ++counter) {
    const bool enabled = FixedCounterEnabled(globalControl, fixedControl, counter);
    // A disabled counter gets rate zero, which holds its value without losing what it has already
    // counted.
    thread.fixed[counter].SetRate(now, enabled ? fixedRates[counter] : 0.0);
  }
}

void SimulatedMachineState::RegisterWritten(uint32_t address, uint32_t processor, uint64_t now) {
  // The model is brought up to the write's time first, so the interval before the write keeps the
  // old settings.
  StepTo(now);
  // Counter controls concern one thread; the turbo switch and the uncore limits move the whole
  // operating point.
  if (address == reg::kGlobalPerfControl || address == reg::kFixedCounterControl) {
    // Only this thread's counters are re-anchored, and the operating point is left as it is.
    RefreshThreadCounters(processor, now);
    return;
  }
  // Every other stored register, such as turbo disable or the uncore limits, can change ratios and
  // power on all packages, so everything is recomputed.
  ApplyOperatingPoint(now);
}

void SimulatedMachineState::VoltageOffsetWritten(uint32_t package, double volts, uint64_t now) {
  // The order matters: step with the old offset, then set the new one, then re-derive voltages and
  // power from it.
  StepTo(now);
  physics_.SetVoltageOffset(package, volts);
  ApplyOperatingPoint(now);
}

// Degrees below the package's PROCHOT target, rounded and clamped to 0..kReadoutMax. Example:
// target 100 and 72.4 degrees give 27.6, which rounds to 28. Anything at or above the target reads
// 0.
uint32_t SimulatedMachineState::Readout(double temperature, uint32_t package) const {
  const double target = static_cast<double>(
      reg::kProchotTemperature.Extract(registers_.PackageValue(reg::kTemperatureTarget, package)));
  const double below =
      std::clamp(std::round(target - temperature), 0.0, static_cast<double>(sim::kReadoutMax));
  return static_cast<uint32_t>(below);
}

uint64_t SimulatedMachineState::ThermalMargin(uint32_t package) const {
  const double target = static_cast<double>(
      reg::kProchotTemperature.Extract(registers_.PackageValue(reg::kTemperatureTarget, package)));
  constexpr double kLargestMargin = 127.99;  // seven bits of whole degrees
  // A margin is capped at 127.99 degrees, so the whole degrees fit in seven bits.
  double margin = std::min(target - physics_.PackageTemperature(package), kLargestMargin);
  uint32_t sign = 0;
  if (margin < 0) {
    // A negative margin is shifted by kMarginNegativeBias and flagged with the sign bit. Whatever
    // is still below zero after that is encoded as zero.
    margin += sim::kMarginNegativeBias;
    sign = sim::kMarginNegativeBit;
  }
  const auto hundredths = static_cast<uint32_t>(std::lround(std::max(margin, 0.0) * 100.0));
  // Whole degrees go from bit 8 up, and the low byte holds hundredths as a decimal 0 to 99.
  // Example: 12.345 degrees gives lround(1234.5) = 1235, encoded as (12 << 8) | 35.
  return sign | ((hundredths / 100) << 8) | (hundredths % 100);
}

uint64_t SimulatedMachineState::Read(uint32_t address, uint32_t processor, uint64_t now) {
  // Each read first brings the machine up to `now`, which may step the model or take up a new
  // load.
  Advance(now);
  const VirtualProcessor& self = topology_.Processor(processor);
  const ThreadCounters& thread = threads_[processor];
  const std::array<LinearCounter, kEnergyDomains>& packageEnergy = energy_[self.package];
  switch (address) {
    case reg::kTimeStampCounter:
      return timeStamp_.At(now);
    case reg::kMperf:
      return thread.mperf.At(now);
    case reg::kAperf:
      return thread.aperf.At(now);
    case reg::kFixedCounter0:
    // The three fixed counters sit at consecutive addresses, so the offset from kFixedCounter0
    // indexes `thread.fixed`.
    case reg::kFixedCounter0 + 1:
    case reg::kFixedCounter0 + 2:
      return thread.fixed[address - reg::kFixedCounter0].At(now);
    case reg::kPerfStatus: {
      const double volts = physics_.CoreVoltage(self.coreIndex);
      // The rounded core ratio and the core voltage in register units are packed into their two
      // fields.
      return sim::kPerfStatusRatio.Insert(
                 0, static_cast<uint64_t>(std::lround(physics_.CoreRatio(self.coreIndex)))) |
             reg::kCoreVoltage.Insert(
                 0, static_cast<uint64_t>(std::lround(volts * reg::kCoreVoltageScale)));
    }
    case reg::kThermalStatus:
      // The current thermal events and the core's accumulated log are combined with a readout
      // taken against its package's target.
      return sim::kThermalReadingValid | sim::kThermalResolutionOneDegree |
             physics_.CoreThermalStatus(self.coreIndex) |
             reg::kDigitalReadout.Insert(
                 0, Readout(physics_.CoreTemperature(self.coreIndex), self.package));
    case reg::kPackageThermalStatus:
      return reg::kDigitalReadout.Insert(
          0, Readout(physics_.PackageTemperature(self.package), self.package));
    case reg::kThermalMargin:
      return ThermalMargin(self.package);
    case reg::kUncorePerfStatus:
      return reg::kUncoreCurrentRatio.Insert(0, physics_.UncoreRatio(self.package));
    case reg::kPackageEnergyStatus:
      // Only the counter field of the 64-bit running total is returned, so the register wraps at
      // that field's width while the internal counter keeps counting.
      return reg::kEnergyCounter.Extract(packageEnergy[kPackageEnergy].At(now));
    case reg::kCoreEnergyStatus:
      return reg::kEnergyCounter.Extract(packageEnergy[kCoreEnergy].At(now));
    case reg::kPowerPlane1EnergyStatus:
      return reg::kEnergyCounter.Extract(packageEnergy[kPowerPlane1Energy].At(now));
    case reg::kDramEnergyStatus:
      return reg::kEnergyCounter.Extract(packageEnergy[kDramEnergy].At(now));
    default:
      // Any other address reads as zero.
      return 0;
  }
}

double SimulatedMachineState::DimmTemperature(uint32_t package, uint32_t controller,
                                              uint32_t channel, uint32_t slot) const {
  return physics_.DimmTemperature(package, controller, channel, slot);
}

double SimulatedMachineState::BufferTemperature(uint32_t package, uint32_t controller) const {
  // The buffer temperatures are laid out package by package, with kControllers entries for each
  // package.
  return bufferTemperature_[size_t{package} * sim::kControllers + controller];
}

}  // namespace calyra
