// The short names of the CPU and memory tests, as a run's labels give them.
#pragma once

#include <cstdint>
#include <string>

namespace calyra {

// "None", "TDP", "Core Power Level", "Core AVX", "PMAX", "PMAX.App"; "" for a number no test has.
std::string CpuTestName(uint32_t test);
// "None", "Read", "Write", "Read/Write"; "" for a number no test has.
std::string MemTestName(uint32_t test);

}  // namespace calyra
