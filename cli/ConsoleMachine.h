// What the console tool uses of each package: runner objects and memory telemetry.
#pragma once

#include <vector>

#include "orchestration/TestMachine.h"

namespace calyra {

class CPU;
class MEM;
class PackageMemoryInfo;
class PackageSampler;

// What the console tool uses of one package: the test runners' part and the memory telemetry
// its log samples. The objects belong to the hardware model.
struct ConsolePackage {
  CPU* cpu = nullptr;
  PackageSampler* sampler = nullptr;
  MEM* mem = nullptr;
  PackageMemoryInfo* memoryInfo = nullptr;
};

// The packages in package order.
using ConsoleMachine = std::vector<ConsolePackage>;

// The packages as the test runners see them.
TestMachine RunnerMachine(const ConsoleMachine& machine);

}  // namespace calyra
