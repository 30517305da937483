// Sharing a width among columns by weight, each kept at its minimum.
#include "views/ColumnWidths.h"

#include <cstddef>

namespace calyra {

std::vector<int> WeightedWidths(const std::vector<int>& weights, const std::vector<int>& minimums,
                                int available) {
  std::vector<int> widths = minimums;
  std::vector<bool> atMinimum(weights.size(), false);
  // Every pass either settles or pins at least one more column to its minimum.
  for (;;) {
    int space = available;
    int totalWeight = 0;
    for (std::size_t i = 0; i < weights.size(); ++i) {
      if (atMinimum[i]) {
        space -= minimums[i];
      } else {
        totalWeight += weights[i];
      }
    }
    bool settled = true;
    for (std::size_t i = 0; i < weights.size(); ++i) {
      if (atMinimum[i]) continue;
      widths[i] = totalWeight > 0 ? space * weights[i] / totalWeight : 0;
      if (widths[i] < minimums[i]) {
        widths[i] = minimums[i];
        atMinimum[i] = true;
        settled = false;
      }
    }
    if (settled) return widths;
  }
}

}  // namespace calyra
