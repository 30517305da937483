// The sampler of one package's registers and the order callers sample in.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "hardware/PackageMetrics.h"
#include "platform/IMSR.h"

namespace calyra {

class Clock;
class CPU;
class ProcessorTopology;

// Turns one package's raw registers into frequency, usage, power, temperatures and voltage.
// Callers own their metric records and call it on their own timers, in this order:
// samplePackagePower, sampleCores, samplePackageReadout, samplePackageTemperature,
// sampleThreads, sampleVoltage.
class PackageSampler {
 public:
  // Implausible values keep the previous sample.
  static constexpr double kMaxPlausiblePowerW = 1000.0;
  static constexpr double kMaxPlausibleRate = 1e10;

  PackageSampler(CPU& cpu, IMSR& msr, ProcessorTopology& topology, Clock& clock);

  // Chooses the cycle counters the register access offers. Fixed counters are programmed when
  // the processor has three of them and an invariant time-stamp counter, keeping what each
  // logical processor had; APERF/MPERF, with an invariant time-stamp counter, need no
  // programming. Always true.
  bool initialize();
  void restoreCounters();

  void samplePackagePower(EnergyTrack& powerTrack);
  void sampleCores(PackageMetrics& metrics);
  int32_t samplePackageTemperature();
  int32_t samplePackageReadout();
  double sampleVoltage();
  // Returns the uncore frequency in Hz; maxFrequency becomes the highest thread frequency of this
  // sample.
  double sampleThreads(std::vector<ThreadMetrics>& threads, double& averageUsage,
                       double& averageFrequency, double& maxFrequency);
  double uncoreFrequency() const { return uncoreHz_; }
  CPU& cpu() const { return package_; }

  const std::string& errorText() const { return error_; }
  int32_t counterMode() const { return mode_; }
  bool countersProgrammed() const { return programmed_; }

 private:
  bool CycleCountersUsable();
  void ProgramFixedCounters();
  uint64_t CoreCycles(uint32_t index);
  uint64_t ReferenceCycles(uint32_t index);
  uint64_t Now();

  CPU& package_;
  IMSR& msr_;
  ProcessorTopology& topology_;
  Clock& clock_;
  std::string error_;
  int32_t mode_ = 0;
  bool programmed_ = false;
  CycleCounters cycleSource_ = CycleCounters::kFixedCounters;
  std::vector<uint64_t> savedGlobalControl;
  std::vector<uint64_t> savedFixedControl;
  double uncoreHz_ = 0.0;
  int32_t temperature_ = 0;
  int32_t readout_ = 0;
  double voltage_ = 0.0;
};

}  // namespace calyra
