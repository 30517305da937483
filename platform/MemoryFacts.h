// Installed and available memory, in MiB, per NUMA node.
#pragma once

#include <cstdint>

namespace calyra {

// Installed and available memory, in MiB.
class MemoryFacts {
 public:
  virtual ~MemoryFacts() = default;
  virtual double TotalSystemMemoryMB() = 0;
  virtual double FreeNodeMemoryMB(uint32_t node) = 0;
};

}  // namespace calyra
