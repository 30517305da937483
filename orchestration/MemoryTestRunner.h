// The memory test's launchers for the windowed program and for the console tool.
#pragma once

#include <cstdint>

#include "orchestration/CpuTestRunner.h"

namespace calyra {

// Windowed program: one memory workload per selected core of each selected package; the
// extended test runs a single workload.
int StartMemWorkloads(uint32_t test, const TestConfiguration& config, const LaunchContext& context);

// Console tool: packages and cores from the command-line masks.
int StartMemWorkloadsCli(const CommandLineSettings& settings, const LaunchContext& context);

}  // namespace calyra
