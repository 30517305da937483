// The Graph tab built the plain QtCharts way, for comparison in graph_view_bench.
// The Graph tab built the plain QtCharts way, measured beside ours in graph_view_bench: four
// chart pages on tabs, six line series each, every tick's new point appended to each series one
// by one. QtCharts recomputes a series' whole path on every change, hidden pages too.
#pragma once

#include <QChart>
#include <QChartView>
#include <QLineSeries>
#include <QList>
#include <QPointF>
#include <QTabWidget>
#include <QTest>
#include <QValueAxis>
#include <algorithm>
#include <array>
#include <memory>
#include <vector>

#include "orchestration/SystemModel.h"
#include "views/graph/GraphSeries.h"

namespace calyra::bench {

class QtChartsGraph {
 public:
  QtChartsGraph(SystemModel& model, int width, int height) {
    tabs_.resize(width, height);
    for (uint32_t p = 0; p < model.packageCount(); ++p) {
      pages_.push_back(std::make_unique<GraphPageSeries>(model, p));
      auto* chart = new QChart;
      Chart page{chart, new QValueAxis, new QValueAxis, new QValueAxis, {}};
      chart->addAxis(page.x, Qt::AlignBottom);
      chart->addAxis(page.primary, Qt::AlignLeft);
      chart->addAxis(page.secondary, Qt::AlignRight);
      for (int s = 0; s < kGraphSeriesCount; ++s) {
        const GraphSeriesStyle& style = kGraphSeries[s];
        auto* series = new QLineSeries;
        series->setName(QString::fromUtf8(style.name));
        series->setColor(QColor(style.color.red, style.color.green, style.color.blue));
        chart->addSeries(series);
        series->attachAxis(page.x);
        series->attachAxis(style.secondaryAxis ? page.secondary : page.primary);
        page.series[s] = series;
      }
      charts_.push_back(page);
      // Smooth lines, as the charts in Qt's own examples and our own chart away from dense data.
      auto* view = new QChartView(chart);
      view->setRenderHint(QPainter::Antialiasing);
      tabs_.addTab(view, QString("SKT %1").arg(p));
    }
  }

  bool Show() {
    tabs_.show();
    return QTest::qWaitForWindowExposed(&tabs_);
  }

  // Starts every series with `points` points at once; the appending is what gets measured.
  void Fill(int points, std::array<double, kGraphSeriesCount> (*wave)(int)) {
    for (size_t p = 0; p < pages_.size(); ++p) {
      std::array<QList<QPointF>, kGraphSeriesCount> lists;
      for (int i = 0; i < points; ++i) {
        const auto values = wave(i);
        pages_[p]->AddPoints(values);
        for (int s = 0; s < kGraphSeriesCount; ++s) lists[s].append(QPointF(i, values[s]));
      }
      for (int s = 0; s < kGraphSeriesCount; ++s) charts_[p].series[s]->replace(lists[s]);
    }
  }

  void FollowNewest(bool follow) { followNewest_ = follow; }

  void Tick() {
    for (size_t p = 0; p < pages_.size(); ++p) {
      GraphPageSeries& page = *pages_[p];
      page.Tick();
      Chart& chart = charts_[p];
      const double newest = page.PointCount() - 1;
      for (int s = 0; s < kGraphSeriesCount; ++s) {
        chart.series[s]->append(newest, (page.Points(s)->constEnd() - 1)->value);
      }
      chart.x->setRange(followNewest_ ? newest - kGraphInitialWidth : 0.0, newest);
      chart.primary->setRange(0.0, HighestOf(page, false));
      chart.secondary->setRange(0.0, HighestOf(page, true));
    }
  }

 private:
  struct Chart {
    QChart* chart;
    QValueAxis* x;
    QValueAxis* primary;
    QValueAxis* secondary;
    std::array<QLineSeries*, kGraphSeriesCount> series;
  };

  static double HighestOf(const GraphPageSeries& page, bool secondaryAxis) {
    double highest = 0.0;
    for (int s = 0; s < kGraphSeriesCount; ++s) {
      if (kGraphSeries[s].secondaryAxis == secondaryAxis) {
        highest = std::max(highest, page.HighestValue(s));
      }
    }
    return highest;
  }

  QTabWidget tabs_;
  std::vector<std::unique_ptr<GraphPageSeries>> pages_;
  std::vector<Chart> charts_;
  bool followNewest_ = true;
};

}  // namespace calyra::bench
