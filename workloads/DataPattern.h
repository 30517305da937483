// The data a memory workload writes, and the tile its bulk writes repeat.
#pragma once

#include <cstdint>
#include <span>

#include "workloads/CommandLine.h"

namespace calyra::workloads {

// The data a memory workload writes: all zeros, all ones, or a pseudo-random word per position
// that can be recomputed for verification.
struct DataPattern {
  DataKind kind = DataKind::kRandom;
  std::uint64_t seed = 0;

  std::uint64_t Word(std::uint64_t index) const;
};

// Fills a tile with the pattern's first words; bulk writes repeat the tile.
void FillTile(const DataPattern& pattern, std::span<std::uint64_t> tile);

const char* DataKindName(DataKind kind);

}  // namespace calyra::workloads
