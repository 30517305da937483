// Min/max reduction of a series into a bounded number of time columns.
#include "report/SeriesReducer.h"

#include <algorithm>

namespace calyra {

// The limit is twice the requested columns but never under 2; with kPlotColumns, 800, it is 1600.
SeriesReducer::SeriesReducer(size_t columns) : limit_(std::max<size_t>(2, 2 * columns)) {}

void SeriesReducer::Add(int64_t seconds, double value) {
  // columns_ is empty only before the first value, since Halve never leaves it empty, so the first
  // value fixes the origin for good.
  if (columns_.empty()) origin_ = seconds;
  if (seconds < origin_) return;
  // For example, with origin 100 and width 2, a value at 107 falls into column 3.
  size_t index = static_cast<size_t>((seconds - origin_) / width_);
  // Each halving doubles the width, so the index roughly halves: with limit 1600 and width 1, a
  // value 1600 s after the origin forces one halving and lands in column 800.
  while (index >= limit_) {
    Halve();
    index = static_cast<size_t>((seconds - origin_) / width_);
  }
  if (index >= columns_.size()) columns_.resize(index + 1);
  ReducedColumn& column = columns_[index];
  if (column.count == 0) {
    column.min = value;
    column.max = value;
  } else {
    column.min = std::min(column.min, value);
    column.max = std::max(column.max, value);
  }
  ++column.count;
}

void SeriesReducer::Halve() {
  // Columns 2k and 2k+1 merge into column k. Empty sources are skipped, so a merged column that
  // got no values keeps count 0 and stays a gap.
  std::vector<ReducedColumn> merged((columns_.size() + 1) / 2);
  for (size_t i = 0; i < columns_.size(); ++i) {
    const ReducedColumn& from = columns_[i];
    if (from.count == 0) continue;
    ReducedColumn& to = merged[i / 2];
    to.min = to.count == 0 ? from.min : std::min(to.min, from.min);
    to.max = to.count == 0 ? from.max : std::max(to.max, from.max);
    to.count += from.count;
  }
  columns_ = std::move(merged);
  width_ *= 2;
}

std::vector<ReducedColumn> SeriesReducer::Columns() const {
  std::vector<ReducedColumn> columns = columns_;
  for (size_t i = 0; i < columns.size(); ++i) {
    // For example, with origin 100 and width 4, column 3 starts at 112.
    columns[i].start = origin_ + static_cast<int64_t>(i) * width_;
  }
  return columns;
}

}  // namespace calyra
