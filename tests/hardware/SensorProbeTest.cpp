// Tests of the start-up probe that says which sensors a machine cannot give.
#include "hardware/SensorProbe.h"

#include <gtest/gtest.h>

#include "hardware/CpuGenerations.h"
#include "hardware/ProcessorTopology.h"
#include "platform/Registers.h"
#include "support/FakeMSR.h"
#include "support/ScriptedMachine.h"

namespace calyra {
namespace {

// Package 1 of two, so the probe must ask the package's own first processor (4).
class ProbeFixture {
 public:
  ProbeFixture() : processors(Machine().Processors(true)), topology(processors) {
    topology.enumerate();
    cpu = CreateCpu(1, msr, topology);
  }
  static test::ScriptedMachine Machine() {
    test::ScriptedMachine machine;
    machine.apicIds = test::ApicIds(2, 2, 2, 6);
    return machine;
  }
  // Every register the probe asks, with values a supported processor gives.
  void SetAll() {
    for (const uint32_t index :
         {reg::kPackageEnergyStatus, reg::kPackagePowerLimit, reg::kPackageThermalStatus,
          reg::kThermalStatus, reg::kThermalMargin, reg::kPerfStatus, reg::kUncorePerfStatus,
          reg::kFixedCounter0 + 1, reg::kFixedCounter0 + 2, reg::kPlatformInfo,
          reg::kPackagePowerInfo, reg::kDramEnergyStatus}) {
      msr.Set(4, index, 0);
    }
    msr.Set(4, reg::kPowerUnit, 0x000A0E03);
    msr.Set(4, reg::kTemperatureTarget, 0x005A0000);
  }

  test::FakeProcessors processors;
  ProcessorTopology topology;
  test::FakeMSR msr;
  std::unique_ptr<CPU> cpu;
};

TEST(SensorProbe, AMachineWithEverySensorHasNothingToSay) {
  ProbeFixture f;
  f.SetAll();
  EXPECT_TRUE(ProbeMissingSensors(*f.cpu, f.msr, true).empty());
}

// An emulator answers none of the sensor registers, or answers with values no processor gives.
TEST(SensorProbe, EachMissingFigureIsSaidOnceWithItsRegisterAndWhy) {
  ProbeFixture f;
  f.SetAll();
  f.msr.registers.erase({4, reg::kPackageEnergyStatus});
  f.msr.registers.erase({4, reg::kFixedCounter0 + 1});
  f.msr.registers.erase({4, reg::kFixedCounter0 + 2});
  f.msr.Set(4, reg::kTemperatureTarget, 0);
  f.msr.registers.erase({4, reg::kDramEnergyStatus});
  EXPECT_EQ(ProbeMissingSensors(*f.cpu, f.msr, true),
            (std::vector<std::string>{
                "Package power: not measured here, register 0x611 cannot be read.",
                "Temperatures: not measured here, register 0x1A2 reads a value no supported "
                "processor gives.",
                "Thread frequency and usage: not measured here, register 0x30A cannot be read.",
                "DRAM power: not measured here, register 0x619 cannot be read."}));

  f.msr.Set(4, reg::kPowerUnit, 0);  // an energy unit of 0
  EXPECT_EQ(ProbeMissingSensors(*f.cpu, f.msr, false).front(),
            "Package power: not measured here, register 0x606 reads a value no supported "
            "processor gives.");
}

}  // namespace
}  // namespace calyra
