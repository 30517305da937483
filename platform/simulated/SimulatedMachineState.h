// The simulated machine's changing state: linear counters, operating point and slow state.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "platform/simulated/SimulatedLoad.h"
#include "platform/simulated/SimulatedPhysics.h"
#include "platform/simulated/SimulatedRegisterFile.h"
#include "platform/simulated/SimulatedServerConfig.h"
#include "platform/simulated/SimulatedTopology.h"

namespace calyra {

// A counter that runs at a constant rate between two changes of the machine's operating point.
// Reading it anywhere in between is one multiplication, so a register read stays cheap however
// long ago the last change was.
class LinearCounter {
 public:
  uint64_t At(uint64_t micros) const;
  // From `micros` on, count `perMicrosecond` per microsecond.
  void SetRate(uint64_t micros, double perMicrosecond);

 private:
  uint64_t anchorValue_ = 0;
  double carry_ = 0.0;  // a fraction of one count
  uint64_t anchorMicros_ = 0;
  double perMicrosecond_ = 0.0;
};

// The part of the machine that changes with time: counters and energy, stepped along with the
// physical model, from which the dynamic registers are encoded at the moment of each read. Times
// are microseconds since the machine powered on. Every call brings the machine up to `now` first:
// a changed load is taken up at once, and the model steps at most kMaxStepMicroseconds at a time,
// but not for reads within kMinStepMicroseconds of the last step, whose counters run on as straight
// lines at the rates of that step (SimulatedConstants.h).
class SimulatedMachineState {
 public:
  // `load` must outlive the state.
  SimulatedMachineState(const SimulatedServerConfig& config, const SimulatedTopology& topology,
                        const SimulatedRegisterFile& registers, const LoadSource& load);

  void Advance(uint64_t now);
  // The value of the dynamic register `address` on logical processor `processor` at `now`.
  uint64_t Read(uint32_t address, uint32_t processor, uint64_t now);
  // A stored register of `processor` was written at `now`; what follows it changes from then.
  void RegisterWritten(uint32_t address, uint32_t processor, uint64_t now);
  // The package's mailbox took a new voltage offset at `now`.
  void VoltageOffsetWritten(uint32_t package, double volts, uint64_t now);

  // As of the last Advance.
  double DimmTemperature(uint32_t package, uint32_t controller, uint32_t channel,
                         uint32_t slot) const;
  double BufferTemperature(uint32_t package, uint32_t controller) const;

 private:
  enum Energy { kPackageEnergy, kCoreEnergy, kPowerPlane1Energy, kDramEnergy, kEnergyDomains };

  struct ThreadCounters {
    LinearCounter mperf;
    LinearCounter aperf;
    std::array<LinearCounter, 3> fixed;
  };

  // Steps the model from the last step to `now`, whatever the gap.
  void StepTo(uint64_t now);
  // Recomputes the operating point and runs every counter at its rates from `now` on.
  void ApplyOperatingPoint(uint64_t now);
  // A fixed counter counts its own thread's events; the any-thread bit of its control is not
  // modelled.
  void RefreshThreadCounters(uint32_t processor, uint64_t now);
  uint32_t Readout(double temperature, uint32_t package) const;
  uint64_t ThermalMargin(uint32_t package) const;

  const SimulatedTopology& topology_;
  const SimulatedRegisterFile& registers_;
  const LoadSource& load_;
  SimulatedPhysics physics_;
  std::vector<ProcessorLoad> loads_;  // the last snapshot of the load
  bool loadTaken_ = false;
  uint64_t loadGeneration_ = 0;
  uint64_t steppedUntil_ = 0;
  LinearCounter timeStamp_;
  std::vector<ThreadCounters> threads_;
  std::vector<std::array<LinearCounter, kEnergyDomains>> energy_;  // per package
  std::vector<double> bufferTemperature_;                          // per package and controller
};

}  // namespace calyra
