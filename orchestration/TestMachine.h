// What the test runners need of each package, and processor placement helpers.
#pragma once

#include <cstdint>
#include <vector>

#include "platform/ProcessorControl.h"

namespace calyra {

class CPU;
class PackageSampler;

// What the test runners need of one package.
struct TestPackage {
  CPU* cpu = nullptr;
  PackageSampler* sampler = nullptr;
};

// The packages in package order.
using TestMachine = std::vector<TestPackage>;

// Group and bit of the package-local logical processor `index`.
LogicalProcessor PlacementOf(const CPU& cpu, uint32_t index);

// 1 when the package runs two threads per core.
int SmtFlag(const CPU& cpu);

}  // namespace calyra
