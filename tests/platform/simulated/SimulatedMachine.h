// A simulated server on a manual clock and a scripted load, with register access.
#pragma once

#include <memory>

#include "platform/IMSR.h"
#include "platform/simulated/ScriptedLoadSource.h"
#include "platform/simulated/SimulatedPlatform.h"
#include "platform/simulated/SimulatedServer.h"
#include "support/ManualClock.h"

namespace calyra::test {

// A simulated server on a manual clock and a scripted load (idle until a test sets it, whatever
// runs on the host), with its register access and enumerated processors.
struct SimulatedMachine {
  explicit SimulatedMachine(const SimulatedServerConfig& config = {})
      : SimulatedMachine(config, std::make_unique<ScriptedLoadSource>()) {}

  SimulatedMachine(const SimulatedServerConfig& config, std::unique_ptr<ScriptedLoadSource> script)
      : load(*script), platform(config, &clock, std::move(script)), msr(platform.CreateMSR()) {
    platform.Processors().EnumerateLogicalProcessors();
  }

  uint64_t Read(uint32_t processor, uint32_t address) {
    uint64_t value = 0;
    msr->ReadMSR(processor, address, &value);
    return value;
  }
  bool Write(uint32_t processor, uint32_t address, uint64_t value) {
    return msr->WriteMSR(processor, address, &value);
  }
  CpuidRegisters CpuidOn(uint32_t processor, uint32_t leaf, uint32_t subleaf = 0) {
    platform.Processors().PinCurrentThread(processor);
    return platform.Processors().Cpuid(leaf, subleaf);
  }

  ManualClock clock;
  ScriptedLoadSource& load;
  SimulatedPlatform platform;
  std::unique_ptr<IMSR> msr;
};

inline SimulatedServerConfig ShapedConfig(uint32_t packages, uint32_t cores, uint32_t threads) {
  SimulatedServerConfig config;
  config.shape = {packages, cores, threads};
  return config;
}

}  // namespace calyra::test
