// One package's page of the Graph tab and its sampling state.
#pragma once

#include <QWidget>
#include <array>
#include <cstdint>

#include "views/graph/GraphSeries.h"

class QCustomPlot;
class QScrollBar;
class QWheelEvent;

namespace calyra {

class SeriesGraph;
class SystemModel;

// One package's page of the Graph tab: its chart of the six series and the sampling state behind
// it. The wheel zooms the X axis only; dragging or the scroll bar moves a zoomed view.
class CGraphForm final : public QWidget {
  Q_OBJECT

 public:
  CGraphForm(SystemModel& model, uint32_t package, QWidget* parent = nullptr);

  // Samples and appends one point per series; the chart redraws if it is on screen.
  void Tick();
  // Reset All Data.
  void ResetData();
  void SetLabelsVisible(bool visible);
  void SetMarkersVisible(bool visible);
  // Brings the axes up to date with the points and queues a redraw.
  void Refresh();

  GraphPageSeries& Series() { return series_; }
  QCustomPlot* Chart() const { return plot_; }
  QScrollBar* ScrollBar() const { return scroll_; }
  bool LabelsVisible() const;
  bool MarkersVisible() const;

 protected:
  void showEvent(QShowEvent* event) override;

 private:
  void BuildChart();
  void OnWheel(QWheelEvent* event);
  void OnVisibleRangeDragged();
  void OnScrolled(int value);
  void UpdateScrollBar();

  GraphPageSeries series_;
  QCustomPlot* plot_ = nullptr;
  QScrollBar* scroll_ = nullptr;
  std::array<SeriesGraph*, kGraphSeriesCount> graphs_{};
  // Scroll bar steps per X unit, as last set on the bar.
  double scrollStepsPerUnit_ = 1.0;
  // Set while the view itself moves the axes, so that only the user's moves count as scrolling.
  bool syncing_ = false;
};

}  // namespace calyra
