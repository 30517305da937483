// The run report's HTML page: the run, the verdict tables, the plots and the notes on the logs.
#pragma once

#include <string>
#include <vector>

#include "app/RunReportWriter.h"
#include "report/PlotSvg.h"
#include "report/RunDigest.h"

namespace calyra {

// What makes a verdict line red; the page states each one.
inline constexpr double kAboveLimitShare = 0.01;  // of the seconds logged
inline constexpr double kLeastMarginCelsius = 5.0;
inline constexpr double kDimmLimitCelsius = 85.0;

struct NamedPlot {
  std::string id;
  PlotSpec spec;
};

// The plots of the run: per package power, temperature, frequency and usage, then one of every
// DIMM's temperature and the DRAM power.
std::vector<NamedPlot> ReportPlots(const RunDigest& digest, const RunFacts& facts);

// The whole page; `svgs` are the plots' SVG elements in the order of ReportPlots. Every figure
// a test or a reader may want is a cell with an id and its number in data-value.
std::string ReportHtml(const RunDigest& digest, const RunFacts& facts,
                       const std::vector<NamedPlot>& plots, const std::vector<std::string>& svgs);

}  // namespace calyra
