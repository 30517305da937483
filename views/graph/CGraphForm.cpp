// One package's Graph page: the chart's axes, series, zoom and scrolling.
#include "views/graph/CGraphForm.h"

#include <qcustomplot.h>

#include <QScrollBar>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>

namespace calyra {

namespace {

const QColor kWhite(255, 255, 255);
const QColor kBlack(0, 0, 0);
const QColor kTitleColor(128, 128, 128);
const QColor kOuterBorderColor(133, 133, 133);
const QColor kLegendBorderColor(192, 192, 192);
const QColor kAxisLineColor(119, 119, 119);
const QColor kGridLineColor(233, 233, 233);
constexpr int kMarkerSize = 6;
// One wheel notch narrows the view to this share of its width.
constexpr double kZoomPerNotch = 0.8;
constexpr double kDegreesPerNotch = 120.0;
// The scroll bar counts about one step per pixel of its length over the whole X axis, and no
// fewer steps than this while it is not laid out yet.
constexpr int kFewestScrollSteps = 100;
constexpr int kLabelGap = 2;  // pixels between neighbouring point labels
// A layout cell with this stretch keeps to its own size and leaves the rest to the others.
constexpr double kTightStretch = 0.001;

QColor ToColor(const GraphColor& rgb) { return {rgb.red, rgb.green, rgb.blue}; }

void StyleAxis(QCPAxis* axis) {
  const QPen line(kAxisLineColor);
  axis->setBasePen(line);
  axis->setTickPen(line);
  axis->setSubTickPen(line);
  axis->setLabelColor(kBlack);
  axis->setTickLabelColor(kBlack);
  axis->grid()->setPen(QPen(kGridLineColor));
  axis->grid()->setZeroLinePen(Qt::NoPen);
}

}  // namespace

// A line series that can also write each point's value above it. Labels that would overlap the
// previous one are left out, so that a dense series stays readable.
class SeriesGraph final : public QCPGraph {
 public:
  using QCPGraph::QCPGraph;

  bool labelsVisible = false;

 protected:
  void draw(QCPPainter* painter) override {
    QCPGraph::draw(painter);
    if (!labelsVisible || mDataContainer->isEmpty()) return;
    const QCPRange keys = keyAxis()->range();
    const QRect area = keyAxis()->axisRect()->rect();
    const QFontMetrics metrics(painter->font());
    painter->setPen(kBlack);
    double nextFreeX = -1e9;
    for (auto point = mDataContainer->findBegin(keys.lower, false),
              end = mDataContainer->findEnd(keys.upper, false);
         point != end; ++point) {
      const QPointF at = coordsToPixels(point->key, point->value);
      const QString text = QString::number(point->value, 'f', 1);
      const int width = metrics.horizontalAdvance(text);
      // Centred over the point, but inside the plot area at its edges.
      const double left = std::clamp(at.x() - width / 2.0, static_cast<double>(area.left()),
                                     static_cast<double>(area.right() - width));
      if (left < nextFreeX) continue;
      painter->drawText(QPointF(left, at.y() - kMarkerSize), text);
      nextFreeX = left + width + kLabelGap;
    }
  }
};

CGraphForm::CGraphForm(SystemModel& model, uint32_t package, QWidget* parent)
    : QWidget(parent),
      series_(model, package),
      plot_(new QCustomPlot(this)),
      scroll_(new QScrollBar(Qt::Horizontal, this)) {
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
  // The outer border of the chart.
  auto* frame = new QFrame(this);
  frame->setFrameStyle(QFrame::Box | QFrame::Plain);
  QPalette border = frame->palette();
  border.setColor(QPalette::WindowText, kOuterBorderColor);
  frame->setPalette(border);
  auto* frameLayout = new QVBoxLayout(frame);
  frameLayout->setContentsMargins(1, 1, 1, 1);
  plot_->setParent(frame);
  frameLayout->addWidget(plot_);
  layout->addWidget(frame, 1);
  layout->addWidget(scroll_);
  BuildChart();
  connect(plot_, &QCustomPlot::mouseWheel, this, &CGraphForm::OnWheel);
  connect(plot_->xAxis, qOverload<const QCPRange&>(&QCPAxis::rangeChanged), this,
          &CGraphForm::OnVisibleRangeDragged);
  connect(scroll_, &QScrollBar::valueChanged, this, &CGraphForm::OnScrolled);
  Refresh();
}

void CGraphForm::BuildChart() {
  plot_->setBackground(kWhite);
  plot_->axisRect()->setBackground(kWhite);
  // Dragging moves the X axis only; the wheel is handled here, so that it zooms within limits.
  plot_->setInteractions(QCP::iRangeDrag);
  plot_->axisRect()->setRangeDrag(Qt::Horizontal);
  plot_->axisRect()->setRangeDragAxes(plot_->xAxis, nullptr);

  QCPAxis* x = plot_->xAxis;
  QCPAxis* primary = plot_->yAxis;
  QCPAxis* secondary = plot_->yAxis2;
  for (QCPAxis* axis : {x, primary, secondary}) StyleAxis(axis);
  primary->setLabel(QStringLiteral("Power / Temperature / Usage"));
  primary->setNumberFormat(QStringLiteral("f"));
  primary->setNumberPrecision(0);
  secondary->setVisible(true);
  secondary->setTickLabels(true);
  secondary->setLabel(QStringLiteral("Frequency"));

  for (int s = 0; s < kGraphSeriesCount; ++s) {
    const GraphSeriesStyle& style = kGraphSeries[s];
    auto* graph = new SeriesGraph(x, style.secondaryAxis ? secondary : primary);
    graph->setName(QString::fromUtf8(style.name));
    // Wider pens are stroked segment by segment, a hundred times slower with 10,000 points.
    graph->setPen(QPen(ToColor(style.color), 1));
    graph->setData(series_.Points(s));
    graphs_[s] = graph;
  }
  SetMarkersVisible(false);

  // Legend in a row of its own below the plot, entries left to right; the title below it, on the
  // right.
  QCPLegend* legend = plot_->legend;
  legend->setVisible(true);
  legend->setBorderPen(QPen(kLegendBorderColor));
  legend->setTextColor(kBlack);
  legend->setBrush(kWhite);
  legend->setFillOrder(QCPLayoutGrid::foColumnsFirst);
  // Empty cells on either side take the spare width, so that the legend sits in the middle.
  auto* legendRow = new QCPLayoutGrid;
  plot_->plotLayout()->addElement(1, 0, legendRow);
  plot_->axisRect()->insetLayout()->take(legend);
  legendRow->addElement(0, 0, new QCPLayoutElement(plot_));
  legendRow->addElement(0, 1, legend);
  legendRow->addElement(0, 2, new QCPLayoutElement(plot_));
  legendRow->setColumnStretchFactors({1.0, kTightStretch, 1.0});
  legendRow->setMargins(QMargins(0, 0, 0, 0));
  plot_->plotLayout()->setRowStretchFactor(1, kTightStretch);
  auto* title = new QCPTextElement(plot_, QStringLiteral("Use mouse wheel to zoom chart"));
  title->setTextColor(kTitleColor);
  title->setTextFlags(Qt::AlignRight | Qt::AlignVCenter);
  plot_->plotLayout()->addElement(2, 0, title);
  plot_->plotLayout()->setRowStretchFactor(2, kTightStretch);
}

void CGraphForm::Tick() {
  series_.Tick();
  if (isVisible()) Refresh();
}

void CGraphForm::ResetData() {
  series_.Clear();
  Refresh();
}

void CGraphForm::SetLabelsVisible(bool visible) {
  for (SeriesGraph* graph : graphs_) graph->labelsVisible = visible;
  Refresh();
}

void CGraphForm::SetMarkersVisible(bool visible) {
  const QCPScatterStyle marker = visible ? QCPScatterStyle(QCPScatterStyle::ssCircle, kMarkerSize)
                                         : QCPScatterStyle(QCPScatterStyle::ssNone);
  for (SeriesGraph* graph : graphs_) graph->setScatterStyle(marker);
  Refresh();
}

bool CGraphForm::LabelsVisible() const { return graphs_[0]->labelsVisible; }

bool CGraphForm::MarkersVisible() const {
  return graphs_[0]->scatterStyle().shape() != QCPScatterStyle::ssNone;
}

void CGraphForm::Refresh() {
  const GraphXAxis& axis = series_.Axis();
  syncing_ = true;
  plot_->xAxis->setRange(axis.VisibleMinimum(), axis.VisibleMaximum());
  plot_->yAxis->setRange(0.0, series_.AxisTop(false));
  plot_->yAxis2->setRange(0.0, series_.AxisTop(true));
  // With more points than pixels the lines merge into bands that smoothing cannot improve, and
  // smoothing them costs most of the redraw.
  const bool dense = axis.VisibleMaximum() - axis.VisibleMinimum() > plot_->axisRect()->width();
  for (SeriesGraph* graph : graphs_) graph->setAntialiased(!dense);
  UpdateScrollBar();
  syncing_ = false;
  plot_->replot(QCustomPlot::rpQueuedReplot);
}

void CGraphForm::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  Refresh();
}

void CGraphForm::OnWheel(QWheelEvent* event) {
  const double notches = event->angleDelta().y() / kDegreesPerNotch;
  if (notches == 0.0) return;
  series_.Axis().Zoom(std::pow(kZoomPerNotch, notches),
                      plot_->xAxis->pixelToCoord(event->position().x()));
  Refresh();
}

void CGraphForm::OnVisibleRangeDragged() {
  if (syncing_) return;
  series_.Axis().ScrollTo(plot_->xAxis->range().lower);
  Refresh();
}

void CGraphForm::OnScrolled(int value) {
  if (syncing_) return;
  GraphXAxis& axis = series_.Axis();
  // At the bar's end the view is at the newest point exactly, whatever the rounding.
  axis.ScrollTo(value == scroll_->maximum() ? axis.Maximum()
                                            : axis.Minimum() + value / scrollStepsPerUnit_);
  Refresh();
}

void CGraphForm::UpdateScrollBar() {
  const GraphXAxis& axis = series_.Axis();
  const double width = axis.VisibleMaximum() - axis.VisibleMinimum();
  const double hidden = (axis.Maximum() - axis.Minimum()) - width;
  // Steps of about a pixel: a tick that moves the view by less than that leaves the bar as it
  // is, and repainting it would cost as much as redrawing the chart's lines.
  scrollStepsPerUnit_ =
      std::max(scroll_->width(), kFewestScrollSteps) / (axis.Maximum() - axis.Minimum());
  scroll_->setVisible(hidden > 0.0);
  scroll_->setRange(0, static_cast<int>(std::lround(hidden * scrollStepsPerUnit_)));
  scroll_->setPageStep(static_cast<int>(std::lround(width * scrollStepsPerUnit_)));
  scroll_->setValue(static_cast<int>(
      std::lround((axis.VisibleMinimum() - axis.Minimum()) * scrollStepsPerUnit_)));
}

}  // namespace calyra
