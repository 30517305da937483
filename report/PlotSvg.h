// One plot of the run report, drawn with QCustomPlot and rendered as inline SVG.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "report/SeriesReducer.h"

namespace calyra {

// One series of a plot: a band from each column's least to its greatest value.
struct PlotSeries {
  std::string name;
  std::vector<ReducedColumn> columns;
  int64_t secondsPerColumn = 1;
  bool rightAxis = false;
};

struct PlotSpec {
  std::string title;
  std::string leftLabel;
  std::string rightLabel;  // empty: no right axis
  std::vector<PlotSeries> series;
  std::optional<double> limit;  // drawn as a red dashed line on the left axis
  std::string limitLabel;
};

inline constexpr int kPlotWidth = 760;
inline constexpr int kPlotHeight = 250;

// The plot as an <svg> element. Needs a QApplication (the report makes an offscreen one).
std::string PlotSvg(const PlotSpec& spec);

}  // namespace calyra
