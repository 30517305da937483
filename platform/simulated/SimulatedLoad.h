// What runs on a simulated logical processor, and where the server learns it.
#pragma once

#include <cstdint>
#include <vector>

namespace calyra {

// What runs on a virtual logical processor. The kinds are the workloads the program starts; each
// draws power and uses the processor in its own way (SimulatedConstants.h, workload profiles).
enum class LoadKind : uint8_t {
  kIdle,
  kInteger,  // corewl1: TDP and core power-level tests
  kVector,   // corewl2: core AVX and PMAX tests
  kApp,      // corewl1 waiting for or running its PMAX.App spike
  kMemory,   // memwl: read, write or read/write streams
};

struct ProcessorLoad {
  LoadKind kind = LoadKind::kIdle;
  double busy = 0.0;     // share of time the workload executes, 0 to 1
  double traffic = 0.0;  // share of one memory stream's full bandwidth, 0 to 1
};

// Two workloads on one processor share it: their busy times and traffic add up to the whole, and
// the processor draws what the more demanding kind draws.
ProcessorLoad CombineLoads(const ProcessorLoad& a, const ProcessorLoad& b);

// Where the simulated server learns what runs on its processors. Read from the server's threads,
// so implementations are thread-safe.
class LoadSource {
 public:
  virtual ~LoadSource() = default;
  // Changes whenever the load changes; cheap enough to ask on every register read.
  virtual uint64_t Generation() const = 0;
  // The load of processors 0 to loads.size() - 1; processors the source knows nothing of idle.
  virtual void Snapshot(std::vector<ProcessorLoad>& loads) const = 0;
};

}  // namespace calyra
