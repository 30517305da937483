// The whole hardware model on a simulated server with a scripted load, sampled as the program does.
#pragma once

#include <memory>
#include <vector>

#include "hardware/PackageMemoryInfo.h"
#include "hardware/PackageMetrics.h"
#include "orchestration/SystemModel.h"
#include "platform/Registers.h"
#include "platform/simulated/ScriptedLoadSource.h"
#include "platform/simulated/SimulatedPlatform.h"
#include "support/ManualClock.h"

namespace calyra::test {

// The whole hardware model on a simulated server with a scripted load and a manual clock, sampled
// as the program samples it: every package in the callers' tick order, then its memory.
class LoadedServer {
 public:
  explicit LoadedServer(const SimulatedServerConfig& config = {}) {
    auto script = std::make_unique<ScriptedLoadSource>();
    load = script.get();
    model.initialize(std::make_unique<SimulatedPlatform>(config, &clock, std::move(script)));
    for (uint32_t p = 0; p < model.packageCount(); ++p) {
      metrics.emplace_back(model.cpu(p).LogicalProcessorCount());
      memory.emplace_back();
      uncoreHz.push_back(0.0);
    }
    Tick();  // the first tick measures from zero and means nothing
  }

  void Tick() {
    for (uint32_t p = 0; p < model.packageCount(); ++p) {
      PackageSampler& sampler = model.sampler(p);
      PackageMetrics& m = metrics[p];
      sampler.samplePackagePower(m.powerTrack);
      sampler.sampleCores(m);
      m.packageReadout = sampler.samplePackageReadout();
      m.packageTemperature = sampler.samplePackageTemperature();
      uncoreHz[p] =
          sampler.sampleThreads(m.threads, m.averageUsage, m.averageFrequency, m.maxFrequency);
      m.voltage = sampler.sampleVoltage();
      model.memoryInfo(p).sampleDramPower(memory[p].dramPowerTrack);
      model.memoryInfo(p).sampleDimmTemperatures(memory[p]);
    }
  }

  // One tick every `interval` seconds for `seconds` seconds.
  void Run(double seconds, double interval = 1.0) {
    for (double t = 0; t < seconds; t += interval) {
      clock.AdvanceSeconds(interval);
      Tick();
    }
  }

  // The server takes up a new load at its next read; one read now makes it start now rather than
  // at the next tick.
  void SetLoad(uint32_t first, uint32_t count, const ProcessorLoad& what) {
    load->SetRange(first, count, what);
    TakeUp();
  }
  // Every logical processor of `package` runs `what`.
  void LoadPackage(uint32_t package, const ProcessorLoad& what) {
    SetLoad(model.cpu(package).FirstLogicalProcessor(), model.cpu(package).LogicalProcessorCount(),
            what);
  }
  void IdleAll() {
    load->IdleAll();
    TakeUp();
  }

  void TakeUp() {
    uint64_t value = 0;
    model.msr().ReadMSR(0, reg::kTimeStampCounter, &value);
  }

  double Power(uint32_t package) const { return metrics[package].powerTrack.rate; }
  double MemoryPower(uint32_t package) const { return memory[package].dramPowerTrack.rate; }
  CPU& Cpu(uint32_t package) const { return model.cpu(package); }

  ManualClock clock;
  ScriptedLoadSource* load = nullptr;  // change it through SetLoad and IdleAll
  SystemModel model;
  std::vector<PackageMetrics> metrics;
  std::vector<MemoryMetrics> memory;
  std::vector<double> uncoreHz;
};

inline constexpr ProcessorLoad kTdpLoad{LoadKind::kInteger, 1.0, 0.0};
inline constexpr ProcessorLoad kAvxLoad{LoadKind::kVector, 1.0, 0.0};
inline constexpr ProcessorLoad kMemoryLoad{LoadKind::kMemory, 1.0, 1.0};

}  // namespace calyra::test
