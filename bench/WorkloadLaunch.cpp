// Benchmark of starting one workload per logical processor through both launchers.
// Time to start one workload per logical processor of the simulated 2x18x2 server (72 processes),
// through the windowed launcher (output redirected, one reader each) and the console launcher;
// and time to end one workload per logical processor of the largest server (192 processes).
#include <benchmark/benchmark.h>

#include <chrono>
#include <memory>
#include <sstream>
#include <thread>

#include "orchestration/CProcessMgrCLY.h"
#include "orchestration/ConsoleLog.h"
#include "orchestration/CpuTestRunner.h"
#include "orchestration/SystemModel.h"
#include "orchestration/TestConfiguration.h"
#include "platform/ProcessPriority.h"
#include "platform/simulated/ScriptedLoadSource.h"
#include "platform/simulated/SimulatedPlatform.h"

namespace calyra::bench {
namespace {

constexpr int kRepetitions = 5;
constexpr int kEndRepetitions = 2;
// How long the ended workloads run first, so each has its memory and its place on a processor.
constexpr auto kRunBeforeEnd = std::chrono::seconds(1);

struct Server {
  explicit Server(SimulatedShape shape = {2, 18, 2}) {
    SimulatedServerConfig config;
    config.shape = shape;
    model.initialize(std::make_unique<SimulatedPlatform>(config, nullptr,
                                                         std::make_unique<ScriptedLoadSource>()));
    machine = model.Machine();
    configuration.initPackages(model.CoresPerPackage());
    settings.Reset(model.packageCount());
  }

  SystemModel model;
  TestMachine machine;
  TestConfiguration configuration;
  CommandLineSettings settings;
};

template <typename Launch>
void TimeLaunches(benchmark::State& state, Launch launch) {
  // As calyra does at start-up: the launcher competes with the workloads it has started.
  RaiseProcessPriority();
  Server server;
  std::ostringstream discarded;
  ConsoleLog log(discarded);
  size_t launched = 0;
  for (auto _ : state) {
    WorkloadList workloads;
    const LaunchContext context{server.machine, workloads, log, {}};
    const auto start = std::chrono::steady_clock::now();
    const int result = launch(server, context);
    const auto end = std::chrono::steady_clock::now();
    state.SetIterationTime(std::chrono::duration<double>(end - start).count());
    launched = workloads.size();
    TerminateAll(workloads);
    if (result != kLaunchStarted) state.SkipWithError("a launch failed");
  }
  state.counters["processes"] = static_cast<double>(launched);
}

void WindowedTdpLaunch(benchmark::State& state) {
  TimeLaunches(state, [](Server& server, const LaunchContext& context) {
    return StartCpuWorkloads(cpu_test::kTdp, server.configuration, context);
  });
}

void CommandLineTdpLaunch(benchmark::State& state) {
  TimeLaunches(state, [](Server& server, const LaunchContext& context) {
    return StartCpuWorkloadsCli(server.settings, context);
  });
}

// The shutdown's TerminateAll of a console TDP test on 4x24x2.
void CommandLineTdpEnd(benchmark::State& state) {
  RaiseProcessPriority();
  Server server({4, 24, 2});
  std::ostringstream discarded;
  ConsoleLog log(discarded);
  size_t ended = 0;
  for (auto _ : state) {
    WorkloadList workloads;
    const LaunchContext context{server.machine, workloads, log, {}};
    if (StartCpuWorkloadsCli(server.settings, context) != kLaunchStarted) {
      state.SkipWithError("a launch failed");
    }
    std::this_thread::sleep_for(kRunBeforeEnd);
    ended = workloads.size();
    const auto start = std::chrono::steady_clock::now();
    TerminateAll(workloads);
    const auto end = std::chrono::steady_clock::now();
    state.SetIterationTime(std::chrono::duration<double>(end - start).count());
  }
  state.counters["processes"] = static_cast<double>(ended);
}

BENCHMARK(WindowedTdpLaunch)
    ->Iterations(kRepetitions)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK(CommandLineTdpLaunch)
    ->Iterations(kRepetitions)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK(CommandLineTdpEnd)
    ->Iterations(kEndRepetitions)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace calyra::bench

BENCHMARK_MAIN();
