// Turning a package's raw registers into frequency, usage, power, temperatures and voltage.
#include "hardware/PackageSampler.h"

#include <algorithm>

#include "hardware/CPU.h"
#include "hardware/ProcessorTopology.h"
#include "platform/IMSR.h"
#include "platform/ProcessorControl.h"
#include "platform/Registers.h"

namespace calyra {

namespace {

// counterMode values: 0 takes the time-stamp rate as the frequency, and 2 scales it by core over
// reference cycles.
constexpr int32_t kModeTimeStampOnly = 0;
constexpr int32_t kModeCycleCounters = 2;
// CoreCycles and ReferenceCycles read fixed counters 1 and 2, so counters 0 to 2 must exist.
constexpr uint32_t kRequiredFixedCounters = 3;
constexpr uint32_t kInvariantTscBit = 1u << 8;  // leaf 0x80000007 EDX
constexpr uint32_t kAperfMperfBit = 1u << 0;    // leaf 6 ECX
constexpr uint32_t kCoreCyclesCounter = 1;
constexpr uint32_t kReferenceCyclesCounter = 2;
constexpr double kPercent = 100.0;

// A rate the hardware cannot have produced, including the 0/0 of a counter that did not move.
bool Implausible(double value, double limit) { return !(value <= limit); }

}  // namespace

PackageSampler::PackageSampler(CPU& cpu, IMSR& registers, ProcessorTopology& processorTopology,
                               Clock& timeSource)
    : package_(cpu), msr_(registers), topology_(processorTopology), clock_(timeSource) {}

uint64_t PackageSampler::Now() { return SampleTime(clock_); }

// Cycle counts become a frequency through the time-stamp rate, so it must tick at a fixed rate.
bool PackageSampler::CycleCountersUsable() {
  ProcessorControl& processors = topology_.Processors();
  // The highest basic leaf gates the thermal-power and performance-monitoring leaves, and the
  // highest extended leaf gates the power-management leaf.
  const uint32_t highestBasic = processors.Cpuid(cpuid_leaf::kVendor, 0).eax;
  const uint32_t highestExtended = processors.Cpuid(cpuid_leaf::kHighestExtended, 0).eax;
  // Without that leaf, or without an invariant time-stamp counter, neither cycle source is used
  // and initialize stays in time-stamp mode.
  if (highestExtended < cpuid_leaf::kAdvancedPowerManagement) return false;
  const uint32_t powerFeatures = processors.Cpuid(cpuid_leaf::kAdvancedPowerManagement, 0).edx;
  if ((powerFeatures & kInvariantTscBit) == 0) return false;
  // APERF/MPERF need only the thermal-power feature bit. Fixed counters need at least three, taken
  // from the low four bits of the performance-monitoring leaf's EDX.
  if (cycleSource_ == CycleCounters::kAperfMperf) {
    return highestBasic >= cpuid_leaf::kThermalPower &&
           (processors.Cpuid(cpuid_leaf::kThermalPower, 0).ecx & kAperfMperfBit) != 0;
  }
  if (highestBasic < cpuid_leaf::kPerformanceMonitoring) return false;
  const uint32_t fixedCounters = processors.Cpuid(cpuid_leaf::kPerformanceMonitoring, 0).edx & 0xF;
  return fixedCounters >= kRequiredFixedCounters;
}

// Pins the thread to the package so CPUID and counter writes reach its processors, then restores
// the process affinity. Mode and the programmed flag are reset first, so the choice is made anew
// on each call.
bool PackageSampler::initialize() {
  ProcessorControl& processors = topology_.Processors();
  const SavedAffinity saved = processors.SaveProcessAffinity();
  package_.pinToPackage();
  mode_ = kModeTimeStampOnly;
  programmed_ = false;
  cycleSource_ = msr_.CycleCounterSource();
  if (CycleCountersUsable()) {
    mode_ = kModeCycleCounters;
    // APERF and MPERF count without programming: they count as programmed, with nothing saved.
    programmed_ = true;
    if (cycleSource_ == CycleCounters::kFixedCounters) ProgramFixedCounters();
  }
  processors.RestoreProcessAffinity(saved);
  return true;
}

// Each logical processor's previous global and fixed-counter control values are saved at its
// package-local index before being overwritten. restoreCounters writes them back by the same
// index.
void PackageSampler::ProgramFixedCounters() {
  const uint32_t count = package_.LogicalProcessorCount();
  savedGlobalControl.assign(count, 0);
  savedFixedControl.assign(count, 0);
  for (uint32_t k = 0; k < count; ++k) {
    const uint32_t processor = package_.packageProcessor(k);
    msr_.ReadMSR(processor, reg::kGlobalPerfControl, &savedGlobalControl[k]);
    msr_.WriteMSR(processor, reg::kGlobalPerfControl, &reg::kGlobalControlFixedCounters);
    msr_.ReadMSR(processor, reg::kFixedCounterControl, &savedFixedControl[k]);
    msr_.WriteMSR(processor, reg::kFixedCounterControl, &reg::kFixedControlAllRingsAnyThread);
  }
}

// The index is package-local, as packageProcessor uses it.
uint64_t PackageSampler::CoreCycles(uint32_t index) {
  return cycleSource_ == CycleCounters::kAperfMperf
             ? package_.aperf(index)
             : package_.fixedCounter(index, kCoreCyclesCounter);
}

uint64_t PackageSampler::ReferenceCycles(uint32_t index) {
  return cycleSource_ == CycleCounters::kAperfMperf
             ? package_.mperf(index)
             : package_.fixedCounter(index, kReferenceCyclesCounter);
}

// Writes each processor's saved global and fixed control values back, then clears them and the
// flag, so a second call does nothing.
void PackageSampler::restoreCounters() {
  if (!programmed_) return;
  // Nothing is saved when APERF and MPERF do the counting.
  for (uint32_t k = 0; k < savedGlobalControl.size(); ++k) {
    const uint32_t processor = package_.packageProcessor(k);
    msr_.WriteMSR(processor, reg::kGlobalPerfControl, &savedGlobalControl[k]);
    msr_.WriteMSR(processor, reg::kFixedCounterControl, &savedFixedControl[k]);
  }
  savedGlobalControl.clear();
  savedFixedControl.clear();
  programmed_ = false;
}

// Applies the same rule as memory power, with the 1000 W limit. The rate is divided by the package
// energy unit after UpdateEnergyTrack computes it.
void PackageSampler::samplePackagePower(EnergyTrack& powerTrack) {
  if (!package_.PackageEnergyAvailable()) return;
  const auto raw = static_cast<uint64_t>(package_.packageEnergyRaw());
  const double previous = powerTrack.rate;
  UpdateEnergyTrack(powerTrack, raw, Now());
  powerTrack.rate /= package_.EnergyUnitDivisor();
  if (powerTrack.rate > kMaxPlausiblePowerW) powerTrack.rate = previous;
}

void PackageSampler::sampleCores(PackageMetrics& metrics) {
  // The package flags are rebuilt from this sample only, as the OR of the sampled cores' flags.
  metrics.thermalAny = metrics.prochotAny = metrics.criticalAny = 0;
  // Entry c holds core c's values, and only entries that exist in the record are filled.
  const uint32_t cores = std::min<uint32_t>(package_.PackageCoreCount(),
                                            static_cast<uint32_t>(metrics.threads.size()));
  for (uint32_t c = 0; c < cores; ++c) {
    ThreadMetrics& core = metrics.threads[c];
    core.coreReadout = static_cast<int32_t>(package_.coreReadout(c));
    const uint32_t status = package_.coreThermalStatus(c);
    core.thermalFlag = (status & reg::kThermalStatusBit) ? 1 : 0;
    core.prochotFlag = (status & reg::kProchotBit) ? 1 : 0;
    core.criticalFlag = (status & reg::kCriticalTemperatureBit) ? 1 : 0;
    // For example, a target of 100 and a readout of 35 give 65.
    core.coreTemperature = static_cast<int32_t>(package_.TargetTemperature()) - core.coreReadout;
    metrics.thermalAny |= core.thermalFlag;
    metrics.prochotAny |= core.prochotFlag;
    metrics.criticalAny |= core.criticalFlag;
  }
}

int32_t PackageSampler::samplePackageTemperature() {
  temperature_ = package_.packageTemperature();
  return temperature_;
}

int32_t PackageSampler::samplePackageReadout() {
  readout_ = static_cast<int32_t>(package_.packageReadout());
  return readout_;
}

double PackageSampler::sampleVoltage() {
  voltage_ = package_.coreVoltage();
  return voltage_;
}

double PackageSampler::sampleThreads(std::vector<ThreadMetrics>& threads, double& averageUsage,
                                     double& averageFrequency, double& maxFrequency) {
  double usageSum = 0.0;
  double frequencySum = 0.0;
  // The highest frequency of this sample only: an earlier one, above all the first tick of a
  // record measured from time zero, says nothing about now.
  maxFrequency = 0.0;
  // Logical processors beyond the record's size are not sampled.
  const uint32_t count =
      std::min<uint32_t>(package_.LogicalProcessorCount(), static_cast<uint32_t>(threads.size()));
  for (uint32_t k = 0; k < count; ++k) {
    ThreadMetrics& thread = threads[k];
    const double previousFrequency = thread.frequency;
    const double previousUsage = thread.usage;

    // Each UpdateCounterTrack call takes its own Now(), so the tracks' intervals can differ
    // slightly.
    UpdateCounterTrack(thread.tscTrack, package_.timeStampCounter(k), Now());
    if (mode_ == kModeTimeStampOnly) {
      thread.frequency = thread.tscTrack.rate;
    } else {
      const uint64_t core = CoreCycles(k);
      const uint64_t reference = ReferenceCycles(k);
      UpdateCounterTrack(thread.coreCyclesTrack, core, Now());
      UpdateCounterTrack(thread.refCyclesTrack, reference, Now());
      UpdateCounterTrack(thread.usageRefTrack, reference, Now());
      // For example, a time-stamp rate of 2.0e9 with 3000 core cycles over 2000 reference cycles
      // gives 3.0e9 Hz.
      thread.frequency =
          thread.tscTrack.rate * thread.coreCyclesTrack.delta / thread.refCyclesTrack.delta;
    }

    // Without fixed counters the reference track never moves, so usage stays 0.
    UpdateCounterTrack(thread.usageTscTrack, package_.timeStampCounter(k), Now());
    // Reference cycles over time-stamp ticks, times 100: 1500 over 3000 gives 50 percent.
    thread.usage = thread.usageRefTrack.delta / thread.usageTscTrack.delta * kPercent;

    // Implausible is also true for NaN, since !(NaN <= limit) holds, so a 0/0 result keeps the
    // previous value.
    if (Implausible(thread.frequency, kMaxPlausibleRate)) thread.frequency = previousFrequency;
    if (Implausible(thread.usage, kMaxPlausibleRate)) thread.usage = previousUsage;
    // Summed once plausible: counters that do not move give 0/0, which must not reach the mean.
    usageSum += thread.usage;
    maxFrequency = std::max(maxFrequency, thread.frequency);
    frequencySum += thread.frequency;
  }
  // Both means divide by all logical processors of the package, not only the sampled ones. A zero
  // sum skips the division and stays 0.
  const double logical = package_.LogicalProcessorCount();
  averageUsage = usageSum > 0 ? usageSum / logical : usageSum;
  averageFrequency = frequencySum > 0 ? frequencySum / logical : frequencySum;

  // The uncore ratio times the bus clock: a ratio of 30 at a 100 MHz bus clock gives 3.0e9 Hz.
  uncoreHz_ = package_.uncoreRatio() * package_.BusClockHz();
  return uncoreHz_;
}

}  // namespace calyra
