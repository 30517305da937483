// The per-column min/max reduction: bounded columns, spikes kept, gaps left empty.
#include "report/SeriesReducer.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace calyra {
namespace {

// A day of one-second samples is reduced toward 100 columns and must end with 100 to 200 of them;
// the counts sum to 86400, so no sample is dropped, and the one high and one low spike survive.
TEST(SeriesReducerTest, ADayOfSecondsKeepsEverySpikeInBoundedColumns) {
  SeriesReducer reducer(100);
  constexpr int64_t kDay = 86400;
  for (int64_t s = 0; s < kDay; ++s)
    reducer.Add(1000 + s, s == 54321 ? 500.0 : (s == 7 ? -3.0 : 100.0));
  const std::vector<ReducedColumn> columns = reducer.Columns();
  EXPECT_LE(columns.size(), 200u);
  EXPECT_GE(columns.size(), 100u);
  double highest = 0;
  double lowest = 1e9;
  uint64_t count = 0;
  for (const ReducedColumn& column : columns) {
    highest = std::max(highest, column.max);
    lowest = std::min(lowest, column.min);
    count += column.count;
  }
  EXPECT_EQ(highest, 500.0);
  EXPECT_EQ(lowest, -3.0);
  EXPECT_EQ(count, static_cast<uint64_t>(kDay));
  // The spike's column is where its time is.
  const int64_t width = reducer.SecondsPerColumn();
  // Samples start at time 1000 and the first column starts there, so second 54321 falls in column
  // 54321 / width.
  const ReducedColumn& spike = columns[static_cast<size_t>(54321 / width)];
  EXPECT_EQ(spike.max, 500.0);
  EXPECT_LE(spike.start, 1000 + 54321);
  EXPECT_GT(spike.start + width, 1000 + 54321);
}

// Times 10 and 11, then 40, at one second per column give columns 10 through 40, that is 31; time
// 5 comes after 10, so it is dropped and 9.0 appears nowhere.
TEST(SeriesReducerTest, AGapLeavesEmptyColumnsAndEarlierTimesAreIgnored) {
  SeriesReducer reducer(100);
  reducer.Add(10, 1.0);
  reducer.Add(11, 2.0);
  reducer.Add(5, 9.0);
  reducer.Add(40, 3.0);
  const std::vector<ReducedColumn> columns = reducer.Columns();
  ASSERT_EQ(columns.size(), 31u);
  EXPECT_EQ(columns[1].max, 2.0);
  // Column 2 stands for second 12, which got no sample.
  EXPECT_EQ(columns[2].count, 0u);
  EXPECT_EQ(columns[30].start, 40);
  for (const ReducedColumn& column : columns) EXPECT_NE(column.max, 9.0);
}

}  // namespace
}  // namespace calyra
