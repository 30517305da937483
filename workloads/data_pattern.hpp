#pragma once

#include <cstdint>
#include <span>

#include "workloads/command_line.hpp"

namespace calyra::workloads {

// The data a memory workload writes: all zeros, all ones, or a pseudo-random word per position
// that can be recomputed for verification.
struct DataPattern {
  DataKind kind = DataKind::random;
  std::uint64_t seed = 0;

  std::uint64_t word(std::uint64_t index) const;
};

// Fills a tile with the pattern's first words; bulk writes repeat the tile.
void fillTile(const DataPattern& pattern, std::span<std::uint64_t> tile);

const char* dataKindName(DataKind kind);

}  // namespace calyra::workloads
