// The load a workload process puts on the simulated server, read from its command line.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/simulated/SimulatedLoad.h"

namespace calyra {

// One processor a workload process names and the load it puts there. The processor is the
// simulated logical-processor table entry group * 64 + bit, which is the server's own numbering.
struct LoadAssignment {
  uint32_t processor = 0;
  ProcessorLoad load;
};

// The load a process puts on the simulated server, read from its command line (argv, argv[0]
// first). Only corewl1.exe, corewl2.exe and memwl.exe with a command line the workloads accept
// count; anything else gives nothing. A memory workload names both processors of its core (the
// same one twice without SMT).
std::vector<LoadAssignment> RecognizeWorkload(const std::vector<std::string>& argv);

}  // namespace calyra
