// A report plot drawn with QCustomPlot onto Qt's SVG generator, without a display.
#include "report/PlotSvg.h"

#include <qcustomplot.h>
#include <QBuffer>
#include <QSvgGenerator>
#include <cmath>
#include <limits>

namespace calyra {

namespace {

// Alpha of the band fill, out of 255.
constexpr int kFillAlpha = 60;
constexpr int kFontPoints = 9;
// The headroom added above each value axis is a fraction of its range.
constexpr double kRangeMargin = 0.05;
constexpr int64_t kSecondsPerMinute = 60;
// Spans up to 15 minutes show seconds on the time ticks; spans of 12 hours or more add the date on
// a second line.
constexpr int64_t kSecondsShownUpTo = 15 * kSecondsPerMinute;
constexpr int64_t kDateShownFrom = 12 * 60 * kSecondsPerMinute;
const QColor kLimitColor(200, 0, 0);
// Series take these colours in order, wrapping round after the last.
const QColor kPalette[] = {{31, 119, 180}, {255, 127, 14},  {44, 160, 44},   {148, 103, 189},
                           {140, 86, 75},  {227, 119, 194}, {127, 127, 127}, {188, 189, 34},
                           {23, 190, 207}, {57, 59, 121},   {173, 73, 74},   {99, 121, 57}};

// Adds the series as its greatest values with a band down to its least; the x range it covers
// widens `from` and `to`.
void AddBand(QCustomPlot& plot, const PlotSeries& series, const QColor& color, double& from,
             double& to) {
  // Two graphs make one band: `high` is filled down to `low` by a channel fill, and `low` is kept
  // out of the legend so each series has one entry.
  QCPAxis* valueAxis = series.rightAxis ? plot.yAxis2 : plot.yAxis;
  QCPGraph* low = plot.addGraph(plot.xAxis, valueAxis);
  QCPGraph* high = plot.addGraph(plot.xAxis, valueAxis);
  const double nan = std::numeric_limits<double>::quiet_NaN();
  // Each point sits mid-column. A column starting at 120 with 60 seconds per column is placed at x
  // = 150, and the x range is widened to the column edges, 120 on the left.
  const double half = static_cast<double>(series.secondsPerColumn) / 2.0;
  QVector<double> x;
  QVector<double> lows;
  QVector<double> highs;
  for (const ReducedColumn& column : series.columns) {
    x.push_back(static_cast<double>(column.start) + half);
    // Empty columns become NaN, so the line and fill break there instead of dropping to zero.
    lows.push_back(column.count == 0 ? nan : column.min);
    highs.push_back(column.count == 0 ? nan : column.max);
  }
  if (!x.isEmpty()) {
    from = std::min(from, x.front() - half);
    to = std::max(to, x.back() + half);
  }
  // The true flag tells QCustomPlot the keys are already sorted, which holds because columns come
  // in time order.
  low->setData(x, lows, true);
  high->setData(x, highs, true);
  low->setPen(QPen(color, 1));
  high->setPen(QPen(color, 1.5));
  QColor fill = color;
  fill.setAlpha(kFillAlpha);
  high->setBrush(fill);
  high->setChannelFillGraph(low);
  high->setName(QString::fromStdString(series.name));
  low->removeFromLegend();
}

// Stamps are seconds on their own clock, so the ticker reads them as UTC to avoid a local-zone
// shift. A span of 600 s shows "HH:mm:ss", 3600 s shows "HH:mm", and 86400 s adds "\nd MMM". The
// range is at least 1 s wide, so a plot with no data (0 to 0) still gets a valid range.
void SetTimeAxis(QCustomPlot& plot, double from, double to) {
  auto ticker = QSharedPointer<QCPAxisTickerDateTime>::create();
  ticker->setDateTimeSpec(Qt::UTC);
  const double span = to - from;
  QString format = span <= kSecondsShownUpTo ? "HH:mm:ss" : "HH:mm";
  if (span >= kDateShownFrom) format += "\nd MMM";
  ticker->setDateTimeFormat(format);
  plot.xAxis->setTicker(ticker);
  plot.xAxis->setRange(from, std::max(to, from + 1));
}

// Fits each value axis to its series, and the left one also to the limit.
void FitValueAxes(QCustomPlot& plot, const PlotSpec& spec) {
  // Merges the value ranges of every graph on each axis; an axis with no finite values is left as
  // it is.
  for (QCPAxis* axis : {plot.yAxis, plot.yAxis2}) {
    bool found = false;
    QCPRange range;
    for (QCPGraph* graph : axis->graphs()) {
      bool foundHere = false;
      const QCPRange here = graph->getValueRange(foundHere);
      // A graph with only NaN values reports nothing found and is skipped.
      if (!foundHere) continue;
      range = found ? QCPRange(std::min(range.lower, here.lower), std::max(range.upper, here.upper))
                    : here;
      found = true;
    }
    // The limit joins the left axis range, so the dashed line stays in view even when every value
    // lies far below it.
    if (axis == plot.yAxis && spec.limit) {
      range = found
                  ? QCPRange(std::min(range.lower, *spec.limit), std::max(range.upper, *spec.limit))
                  : QCPRange(*spec.limit, *spec.limit);
      found = true;
    }
    if (!found) continue;
    // The margin is at least 1 unit: a range of 0..200 gets 10, while a flat 40..40 gets 1. The
    // lower bound is pulled down to 0 unless values go below it.
    const double margin = std::max(1.0, range.size() * kRangeMargin);
    axis->setRange(std::min(0.0, range.lower), range.upper + margin);
  }
}

}  // namespace

// Builds the plot, adds one band per series and the optional limit line, fits the axes, then
// paints the whole plot into an in-memory SVG.
std::string PlotSvg(const PlotSpec& spec) {
  QCustomPlot plot;
  plot.resize(kPlotWidth, kPlotHeight);
  QFont font("DejaVu Sans", kFontPoints);
  plot.setFont(font);
  for (QCPAxis* axis : {plot.xAxis, plot.yAxis, plot.yAxis2}) {
    axis->setTickLabelFont(font);
    axis->setLabelFont(font);
  }
  // A row is inserted above the axis rectangle to hold the title.
  plot.plotLayout()->insertRow(0);
  QFont titleFont = font;
  titleFont.setBold(true);
  plot.plotLayout()->addElement(
      0, 0, new QCPTextElement(&plot, QString::fromStdString(spec.title), titleFont));
  plot.yAxis->setLabel(QString::fromStdString(spec.leftLabel));
  if (!spec.rightLabel.empty()) {
    plot.yAxis2->setVisible(true);
    plot.yAxis2->setLabel(QString::fromStdString(spec.rightLabel));
  }

  // from and to start inverted so the first band sets them. If no series had columns they stay
  // infinite and collapse to 0.
  double from = std::numeric_limits<double>::infinity();
  double to = -std::numeric_limits<double>::infinity();
  size_t colour = 0;
  for (const PlotSeries& series : spec.series) {
    AddBand(plot, series, kPalette[colour++ % std::size(kPalette)], from, to);
  }
  if (!std::isfinite(from)) from = to = 0;
  if (spec.limit) {
    QCPGraph* limit = plot.addGraph(plot.xAxis, plot.yAxis);
    // The limit line spans exactly the data's x range.
    limit->setData(QVector<double>{from, to}, QVector<double>{*spec.limit, *spec.limit}, true);
    limit->setPen(QPen(kLimitColor, 1.5, Qt::DashLine));
    limit->setName(QString::fromStdString(spec.limitLabel));
  }
  SetTimeAxis(plot, from, to);
  FitValueAxes(plot, spec);
  plot.legend->setVisible(true);
  plot.legend->setFont(font);
  plot.legend->setBrush(QColor(255, 255, 255, 200));
  // Inset 0 is the legend, placed at the bottom left of the axis area.
  plot.axisRect()->insetLayout()->setInsetAlignment(0, Qt::AlignBottom | Qt::AlignLeft);

  QBuffer buffer;
  buffer.open(QIODevice::WriteOnly);
  QSvgGenerator generator;
  generator.setOutputDevice(&buffer);
  generator.setSize(QSize(kPlotWidth, kPlotHeight));
  generator.setViewBox(QRect(0, 0, kPlotWidth, kPlotHeight));
  generator.setTitle(QString::fromStdString(spec.title));
  QCPPainter painter;
  painter.begin(&generator);
  // Vectorized mode keeps the painting as shapes rather than pixels in the SVG.
  painter.setMode(QCPPainter::pmVectorized);
  plot.toPainter(&painter, kPlotWidth, kPlotHeight);
  painter.end();
  const QByteArray& svg = buffer.data();
  // Inline SVG needs no XML declaration.
  const qsizetype start = svg.indexOf("<svg");
  // Returns an empty string when the generator wrote no "<svg" element.
  return start < 0 ? std::string() : std::string(svg.constData() + start, svg.size() - start);
}

}  // namespace calyra
