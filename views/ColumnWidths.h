// Column widths that share the available pixels by weight, none narrower than its minimum.
#pragma once

#include <vector>

namespace calyra {

// Widths of columns that share `available` pixels by their weights, none narrower than its
// minimum: a column whose share falls short keeps its minimum and the others share the rest.
// When even the minimums do not fit, every column gets its minimum.
std::vector<int> WeightedWidths(const std::vector<int>& weights, const std::vector<int>& minimums,
                                int available);

}  // namespace calyra
