// The short names of the CPU and memory tests, indexed by their test numbers.
#include "orchestration/TestNames.h"

#include <span>

namespace calyra {

namespace {

constexpr const char* kCpuTestNames[] = {"None",     "TDP",  "Core Power Level",
                                         "Core AVX", "PMAX", "PMAX.App"};
constexpr const char* kMemTestNames[] = {"None", "Read", "Write", "Read/Write"};

std::string NameAt(std::span<const char* const> names, uint32_t test) {
  return test < names.size() ? names[test] : "";
}

}  // namespace

std::string CpuTestName(uint32_t test) { return NameAt(kCpuTestNames, test); }

std::string MemTestName(uint32_t test) { return NameAt(kMemTestNames, test); }

}  // namespace calyra
