// The simulated machine's physics: operating point from the load, and the slow thermal state.
#pragma once

#include <cstdint>
#include <vector>

#include "platform/simulated/SimulatedLoad.h"
#include "platform/simulated/SimulatedRegisterFile.h"
#include "platform/simulated/SimulatedServerConfig.h"
#include "platform/simulated/SimulatedTopology.h"

namespace calyra {

// The physics of the simulated machine: what its processors run at, what they draw and how warm
// they get. It has two halves. The operating point (ratios, voltages, power) follows at once from
// the load, the control registers and the slow state; the slow state (each package's power-limit
// cap and every temperature) moves with time at a given operating point. The caller alternates
// the two in small steps (SimulatedMachineState). Numbers are in SimulatedConstants.h.
class SimulatedPhysics {
 public:
  SimulatedPhysics(const SimulatedServerConfig& config, const SimulatedTopology& topology,
                   const SimulatedRegisterFile& registers);

  // Inputs; the operating point follows them at the next UpdateOperatingPoint.
  void SetLoads(const std::vector<ProcessorLoad>& loads);
  void SetVoltageOffset(uint32_t package, double volts);

  // Recomputes the operating point from the loads, the registers and the slow state.
  void UpdateOperatingPoint();
  // Moves the slow state on by `seconds` at the current operating point.
  void Evolve(double seconds);

  // Operating point.
  double ThreadActivity(uint32_t processor) const;  // share of time executing, never 0
  double ThreadInstructionsPerCycle(uint32_t processor) const;
  double CoreRatio(uint32_t coreIndex) const { return cores_[coreIndex].ratio; }
  double CoreVoltage(uint32_t coreIndex) const { return cores_[coreIndex].voltage; }
  double PackagePower(uint32_t package) const { return packages_[package].power; }
  double CoreDomainPower(uint32_t package) const { return packages_[package].coreDomainPower; }
  double DramPower(uint32_t package) const { return packages_[package].dramPower; }
  uint32_t UncoreRatio(uint32_t package) const { return packages_[package].uncoreRatio; }

  // Slow state.
  double PackageTemperature(uint32_t package) const { return packages_[package].temperature; }
  double CoreTemperature(uint32_t coreIndex) const { return cores_[coreIndex].temperature; }
  // Thermal, PROCHOT and critical events of a core now, with their sticky log bits.
  uint64_t CoreThermalStatus(uint32_t coreIndex) const;
  double DimmTemperature(uint32_t package, uint32_t controller, uint32_t channel,
                         uint32_t slot) const;

 private:
  struct Core {
    bool active = false;          // counts for the turbo table
    uint32_t ratioReduction = 0;  // bins below the turbo ratio for its workload
    double requestedRatio = 0.0;  // before the power-limit cap
    double switching = 0.0;       // activity-weighted switching of its threads
    double ratio = 0.0;
    double voltage = 0.0;
    double dynamicPower = 0.0;
    double temperature = 0.0;
    uint64_t thermalLog = 0;
  };
  struct Package {
    double voltageOffset = 0.0;
    double capRatio = 0.0;     // the power-limit controller's ratio cap
    double budgetRatio = 0.0;  // where the cap is heading
    bool limited = false;
    double traffic = 0.0;  // share of the controllers' bandwidth in use
    double power = 0.0;
    double coreDomainPower = 0.0;
    double dramPower = 0.0;
    uint32_t uncoreRatio = 0;
    double temperature = 0.0;
  };

  // The package's power with every core's ratio capped at `cap`.
  double PowerAt(uint32_t package, double cap) const;
  double DynamicPower(const Core& core, double ratio, double voltageOffset) const;
  // The highest cap in [low, high] whose power stays within `budget`.
  double RatioForBudget(uint32_t package, double low, double high, double budget) const;
  void UpdatePackage(uint32_t package);
  uint64_t ThermalEvents(double temperature, uint32_t package) const;
  double TemperatureTarget(uint32_t package) const;

  const SimulatedTopology& topology_;
  const SimulatedRegisterFile& registers_;
  const double ambient_;
  const uint32_t dimmCount_;
  // Calibration (see kTdpLoadShare): per core, watts per GHz·V² of switching, the dynamic power
  // of the idle operating point, and the dynamic power of the calibrated TDP load.
  double capacitance_ = 0.0;
  double idleDynamicPower_ = 0.0;
  double referenceDynamicPower_ = 0.0;

  std::vector<ProcessorLoad> loads_;
  std::vector<Core> cores_;
  std::vector<Package> packages_;
  std::vector<double> dimmTemperature_;  // per package, controller, channel and slot
};

}  // namespace calyra
