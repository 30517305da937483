// A series reduced while it is read: the least and greatest value per column of the plot.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace calyra {

// One column of a reduced series; `count` is 0 for a column no value fell into (a gap).
struct ReducedColumn {
  int64_t start = 0;  // seconds
  double min = 0.0;
  double max = 0.0;
  uint32_t count = 0;
};

// Keeps at most twice `columns` columns of whole seconds: when the run outgrows them, pairs of
// columns merge and each column spans twice the time, so memory stays bounded however long the
// log is, and no spike is lost (its column keeps the extreme values).
class SeriesReducer {
 public:
  explicit SeriesReducer(size_t columns);

  // Values at times earlier than the first are ignored (the caller says so).
  void Add(int64_t seconds, double value);
  bool Empty() const { return columns_.empty(); }
  int64_t SecondsPerColumn() const { return width_; }
  // Every column from the first value's to the last one's, empty ones included.
  std::vector<ReducedColumn> Columns() const;

 private:
  void Halve();

  size_t limit_;
  int64_t origin_ = 0;
  int64_t width_ = 1;
  std::vector<ReducedColumn> columns_;
};

}  // namespace calyra
