#pragma once

#include <array>
#include <cstdint>
#include <vector>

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
  uint64_t anchorValue = 0;
  uint64_t anchorMicros = 0;
  double perMicrosecond = 0.0;
};

// The part of the machine that changes with time: counters, energy, temperatures, voltage and
// the running ratios. The dynamic registers are encoded from it at the moment of each read.
// Times are microseconds since the machine powered on. The machine idles: every logical
// processor runs at the idle operating point (SimulatedConstants.h).
class SimulatedMachineState {
 public:
  SimulatedMachineState(const SimulatedServerConfig& config, const SimulatedTopology& topology,
                        const SimulatedRegisterFile& registers);

  // The value of the dynamic register `address` on logical processor `processor` at `now`.
  uint64_t Read(uint32_t address, uint32_t processor, uint64_t now) const;
  // A stored register of `processor` was written at `now`; what follows it changes from then.
  void RegisterWritten(uint32_t address, uint32_t processor, uint64_t now);

  double DimmTemperature(uint32_t package, uint32_t controller, uint32_t channel,
                         uint32_t slot) const;
  double BufferTemperature(uint32_t package, uint32_t controller) const;

 private:
  enum Energy { kPackageEnergy, kCoreEnergy, kPowerPlane1Energy, kDramEnergy, kEnergyDomains };

  struct ThreadState {
    double activity = 0.0;  // share of time executing
    uint32_t ratio = 0;     // core ratio while executing
    LinearCounter mperf;
    LinearCounter aperf;
    std::array<LinearCounter, 3> fixed;
  };
  struct PackageState {
    double temperature = 0.0;
    double voltage = 0.0;
    std::array<LinearCounter, kEnergyDomains> energy;
  };

  // Sets the rates of a thread's counters from its activity, ratio and counter controls. A fixed
  // counter counts its own thread's events; the any-thread bit of its control is not modelled.
  void RefreshThreadCounters(uint32_t processor, uint64_t now);
  uint32_t Readout(double temperature, uint32_t package) const;
  uint64_t ThermalMargin(uint32_t package) const;
  uint32_t UncoreRatio(uint32_t package) const;

  const SimulatedTopology& topology;
  const SimulatedRegisterFile& registers;
  LinearCounter timeStamp;
  std::vector<ThreadState> threads;
  std::vector<double> coreTemperature;
  std::vector<PackageState> packages;
  // Per package, controller, channel and slot.
  std::vector<double> dimmTemperature;
  std::vector<double> bufferTemperature;  // per package and controller
};

}  // namespace calyra
