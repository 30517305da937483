// One sampling tick of a package into a caller's own records.
#pragma once

#include "hardware/PackageMemoryInfo.h"
#include "hardware/PackageMetrics.h"

namespace calyra {

class PackageSampler;

// One sampling tick of a package into the caller's own records, in the order every caller uses:
// package power, cores, readout, temperature, threads, voltage. Each caller (the console log, the
// Monitor, the Graph, the Data Log) keeps its own records, so their rates never disturb each
// other.
void SamplePackageTick(PackageSampler& sampler, PackageMetrics& metrics);

// One memory tick: DRAM power, the DIMM temperatures, and the memory-buffer temperatures when
// `memoryBuffers` (the package's hasMemoryBuffers, which callers ask once: it reads a register).
void SampleMemoryTick(PackageMemoryInfo& info, MemoryMetrics& metrics, bool memoryBuffers);

}  // namespace calyra
