// A simulated server whose workload launches are recorded, for the test runner tests.
#pragma once

#include <cerrno>
#include <string>
#include <vector>

#include "orchestration/CProcessMgrCLY.h"
#include "orchestration/CpuTestRunner.h"
#include "orchestration/TestConfiguration.h"
#include "support/RecordingLog.h"
#include "support/SimulatedModel.h"

namespace calyra::test {

// A simulated server whose launches are recorded instead of started; launch number `failAt`
// (from 0) fails.
struct RunnerFixture {
  struct Launch {
    uint32_t cpu;
    uint32_t core;
    std::string commandLine;
    bool toLog;
    bool redirect;
    bool output;
  };

  explicit RunnerFixture(SimulatedShape shape = {2, 18, 2})
      : simulated(shape), machine(simulated.Machine()) {
    config.initPackages(simulated.model.CoresPerPackage());
    settings.Reset(simulated.model.packageCount());
  }

  LaunchContext Context() {
    return LaunchContext{
        machine,
        workloads,
        log,
        {},
        [this](WorkloadList&, uint32_t cpu, uint32_t core, const std::string& commandLine,
               LogTarget* target, bool redirect, bool output) {
          launches.push_back({cpu, core, commandLine, target != nullptr, redirect, output});
          if (static_cast<int>(launches.size()) - 1 != failAt) return true;
          errno = failCause;
          return false;
        }};
  }

  std::vector<std::string> CommandLines() const {
    std::vector<std::string> lines;
    for (const Launch& launch : launches) lines.push_back(launch.commandLine);
    return lines;
  }

  SimulatedModel simulated;
  TestMachine machine;
  TestConfiguration config;
  CommandLineSettings settings;
  WorkloadList workloads;
  RecordingLog log;
  std::vector<Launch> launches;
  int failAt = -1;
  int failCause = ENOENT;  // errno of the failed launch
};

}  // namespace calyra::test
