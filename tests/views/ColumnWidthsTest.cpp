// Tests of column widths shared by weight with minimums.
#include "views/ColumnWidths.h"

#include <gtest/gtest.h>

namespace calyra {
namespace {

TEST(ColumnWidths, ColumnsShareByWeightAndNoneGoesBelowItsMinimum) {
  const struct {
    int available;
    std::vector<int> expected;
  } cases[] = {
      {1000, {500, 300, 200}},  // every share above its minimum
      {400, {200, 120, 80}},
      {300, {140, 90, 70}},  // the third column keeps its minimum, the others share the rest
      {250, {90, 90, 70}},   // only the first is wide enough for a share
      {100, {40, 90, 70}},   // the minimums overflow: every column gets its minimum
  };
  for (const auto& c : cases) {
    EXPECT_EQ(WeightedWidths({5, 3, 2}, {40, 90, 70}, c.available), c.expected) << c.available;
  }
}

}  // namespace
}  // namespace calyra
