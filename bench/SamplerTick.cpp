// Benchmark of one sampling tick of every package: register reads and time.
// One full sampling tick of every package on the simulated server: the register reads it costs
// (against what one tick is meant to cost) and its time as a share of the shortest view interval.
#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

#include "CountingMSR.h"
#include "hardware/CpuGenerations.h"
#include "hardware/PackageMetrics.h"
#include "hardware/PackageSampler.h"
#include "hardware/ProcessorTopology.h"
#include "platform/simulated/SimulatedPlatform.h"

namespace calyra::bench {
namespace {

constexpr double kShortestIntervalSeconds = 0.050;

struct Machine {
  explicit Machine(SimulatedShape shape)
      : platform(Config(shape)),
        inner(platform.CreateMSR()),
        msr(*inner),
        topology(platform.Processors()) {
    inner->Open();
    topology.enumerate();
    for (uint32_t p = 0; p < topology.packageCount(); ++p) {
      cpus.push_back(CreateCpu(p, msr, topology));
      samplers.push_back(
          std::make_unique<PackageSampler>(*cpus.back(), msr, topology, platform.Time()));
      samplers.back()->initialize();
      metrics.emplace_back(cpus.back()->LogicalProcessorCount());
    }
  }

  static SimulatedServerConfig Config(SimulatedShape shape) {
    SimulatedServerConfig config;
    config.shape = shape;
    return config;
  }

  // The callers' order: power, cores, readout, temperature, threads, voltage.
  void Tick() {
    for (size_t p = 0; p < samplers.size(); ++p) {
      PackageSampler& sampler = *samplers[p];
      PackageMetrics& m = metrics[p];
      sampler.samplePackagePower(m.powerTrack);
      sampler.sampleCores(m);
      m.packageReadout = sampler.samplePackageReadout();
      m.packageTemperature = sampler.samplePackageTemperature();
      sampler.sampleThreads(m.threads, m.averageUsage, m.averageFrequency, m.maxFrequency);
      m.voltage = sampler.sampleVoltage();
    }
  }

  // Energy, two per core, four per logical processor with fixed counters, uncore, and the
  // package readout, temperature and voltage.
  uint64_t ExpectedReads() const {
    uint64_t reads = 0;
    for (const std::unique_ptr<CPU>& cpu : cpus) {
      reads += 1 + 2 * cpu->PackageCoreCount() + 4 * cpu->LogicalProcessorCount() + 1 + 3;
    }
    return reads;
  }

  SimulatedPlatform platform;
  std::unique_ptr<IMSR> inner;
  CountingMSR msr;
  ProcessorTopology topology;
  std::vector<std::unique_ptr<CPU>> cpus;
  std::vector<std::unique_ptr<PackageSampler>> samplers;
  std::vector<PackageMetrics> metrics;
};

void FullTick(benchmark::State& state) {
  Machine machine(
      {static_cast<uint32_t>(state.range(0)), static_cast<uint32_t>(state.range(1)), 2});
  machine.Tick();
  const uint64_t before = machine.msr.registerReads;
  machine.Tick();
  const uint64_t readsPerTick = machine.msr.registerReads - before;
  for (auto _ : state) machine.Tick();
  state.counters["reads_per_tick"] = static_cast<double>(readsPerTick);
  state.counters["expected_reads"] = static_cast<double>(machine.ExpectedReads());
  // Seconds per tick divided by the interval.
  state.counters["fraction_of_50ms"] =
      benchmark::Counter(static_cast<double>(state.iterations()) * kShortestIntervalSeconds,
                         benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

BENCHMARK(FullTick)->Args({2, 18})->Args({4, 24})->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace calyra::bench

BENCHMARK_MAIN();
