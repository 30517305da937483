// Benchmark of the Graph tab's tick on the largest server, against plain QtCharts.
// The Graph tab's tick on the largest server at the fastest interval: four pages of six series
// holding 10,000 points each, every page sampled and appended, the visible chart redrawn at
// about 1200 x 700. Measured beside two naive forms in the same run: every series' whole data set
// set again on every tick with all four charts replotted at once, and QtCharts series appended
// point by point (when QtCharts is installed).
#include <qcustomplot.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QTest>
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <memory>
#include <vector>

#include "BenchSupport.h"
#include "views/graph/CGraphDlg.h"
#include "views/graph/CGraphForm.h"
#include "views/graph/GraphSeries.h"
#ifdef CALYRA_BENCH_QTCHARTS
#include "QtChartsGraph.h"
#endif

namespace calyra::bench {
namespace {

constexpr int kChartWidth = 1200;
constexpr int kChartHeight = 700;
constexpr int kFilledPoints = 9800;  // room for the measured ticks below the clear at 10,000
constexpr int kMeasuredTicks = 60;
// QtCharts takes hundreds of milliseconds a tick; a few ticks give a steady median.
constexpr int kQtChartsMeasuredTicks = 7;
constexpr double kGoalMs = 5.0;
constexpr double kGoalSpeedUp = 100.0;

void DrainEvents() {
  // The queued replot runs first, then the repaint it asks for.
  for (int pass = 0; pass < 3; ++pass) QCoreApplication::processEvents();
}

// Points that move like a busy server, so that the charts draw real lines.
std::array<double, kGraphSeriesCount> Wave(int i) {
  const double s = std::sin(i * 0.05);
  return {2500 + 300 * s, 80 + 20 * s, 130 + 15 * s, 70 + 10 * s, 20 + 4 * s, 40 + 3 * s};
}

// The median time of `ticks` calls of `tick`, each with the events it queues.
template <typename Tick>
double MedianTickMs(int ticks, Tick tick) {
  std::vector<double> ms;
  QElapsedTimer timer;
  for (int t = 0; t < ticks; ++t) {
    timer.start();
    tick();
    DrainEvents();
    ms.push_back(timer.nsecsElapsed() / 1e6);
  }
  return Median(ms);
}

// The naive form: the same sampling, then every chart gets copies of all its points and is
// rescaled and replotted at once, shown or not. Each chart is a window of its own at full size:
// a hidden tab page keeps a token size and would cost next to nothing to replot.
class NaiveGraph {
 public:
  explicit NaiveGraph(SystemModel& model) {
    for (uint32_t p = 0; p < model.packageCount(); ++p) {
      pages_.push_back(std::make_unique<GraphPageSeries>(model, p));
      auto chart = std::make_unique<QCustomPlot>();
      chart->resize(kChartWidth, kChartHeight);
      chart->yAxis2->setVisible(true);
      chart->legend->setVisible(true);
      for (const GraphSeriesStyle& style : kGraphSeries) {
        QCPGraph* graph =
            chart->addGraph(chart->xAxis, style.secondaryAxis ? chart->yAxis2 : chart->yAxis);
        graph->setName(QString::fromUtf8(style.name));
        graph->setPen(QPen(QColor(style.color.red, style.color.green, style.color.blue), 1));
      }
      charts_.push_back(std::move(chart));
    }
  }

  bool Show() {
    for (auto& chart : charts_) {
      chart->show();
      if (!QTest::qWaitForWindowExposed(chart.get())) return false;
    }
    return true;
  }

  void Fill(int points) {
    for (auto& page : pages_) {
      for (int i = 0; i < points; ++i) page->AddPoints(Wave(i));
    }
  }

  void FollowNewest(bool follow) { followNewest_ = follow; }

  void Tick() {
    for (size_t p = 0; p < pages_.size(); ++p) {
      GraphPageSeries& page = *pages_[p];
      page.Tick();
      QCustomPlot& chart = *charts_[p];
      for (int s = 0; s < kGraphSeriesCount; ++s) {
        QVector<double> keys;
        QVector<double> values;
        for (auto point = page.Points(s)->constBegin(); point != page.Points(s)->constEnd();
             ++point) {
          keys.push_back(point->key);
          values.push_back(point->value);
        }
        chart.graph(s)->setData(keys, values, true);
      }
      chart.rescaleAxes();
      if (followNewest_) {
        const double newest = page.PointCount() - 1;
        chart.xAxis->setRange(newest - kGraphInitialWidth, newest);
      }
      chart.replot(QCustomPlot::rpImmediateRefresh);
    }
  }

 private:
  std::vector<std::unique_ptr<GraphPageSeries>> pages_;
  std::vector<std::unique_ptr<QCustomPlot>> charts_;
  bool followNewest_ = true;
};

// The speed-up is the smaller of the two ratios: following the newest points and showing all.
void PrintSpeedUpOverQtCharts(SystemModel& model, double following, double showingAll) {
#ifdef CALYRA_BENCH_QTCHARTS
  QtChartsGraph charts(model, kChartWidth, kChartHeight + 120);
  if (!charts.Show()) {
    std::printf("Graph tick speed-up over QtCharts point by point: not measured, no window MISS\n");
    return;
  }
  charts.Fill(kFilledPoints, Wave);
  const double chartsFollowing = MedianTickMs(kQtChartsMeasuredTicks, [&] { charts.Tick(); });
  charts.FollowNewest(false);
  const double chartsAll = MedianTickMs(kQtChartsMeasuredTicks, [&] { charts.Tick(); });
  const double speedUp = std::min(chartsFollowing / following, chartsAll / showingAll);
  std::printf(
      "Graph tick speed-up over QtCharts appending point by point: %.0fx (QtCharts: %.0f ms "
      "following the newest, %.0f ms showing all) %s\n",
      speedUp, chartsFollowing, chartsAll, Verdict(speedUp >= kGoalSpeedUp));
#else
  (void)model;
  (void)following;
  (void)showingAll;
  std::printf(
      "Graph tick speed-up over QtCharts appending point by point: not measured, QtCharts is "
      "not installed (qt6-charts-dev) MISS\n");
#endif
}

int Run() {
  BusyServer server;
  if (!server.Started()) {
    std::fprintf(stderr, "graph_view_bench: the simulated server did not start\n");
    return 1;
  }

  CGraphDlg view(server.Model());
  view.resize(kChartWidth, kChartHeight + 120);  // the options row and the tabs take the rest
  view.show();
  if (!QTest::qWaitForWindowExposed(&view)) return 1;
  while (view.Priming()) QTest::qWait(50);
  for (int p = 0; p < view.PageCount(); ++p) {
    for (int i = 0; i < kFilledPoints; ++i) view.Page(p)->Series().AddPoints(Wave(i));
    view.Page(p)->Refresh();
  }
  DrainEvents();
  // What sampling alone costs of a tick: every page's package and memory tick.
  const double sampling = MedianTickMs(kMeasuredTicks, [&] {
    for (int p = 0; p < view.PageCount(); ++p) view.Page(p)->Series().Sample();
  });
  // Our form: every page samples and appends; only the visible chart redraws.
  const double following = MedianTickMs(kMeasuredTicks, [&] { view.OnTimer(); });
  for (int p = 0; p < view.PageCount(); ++p) {
    GraphXAxis& axis = view.Page(p)->Series().Axis();
    axis.Zoom(1e9, axis.Maximum());  // the whole axis: every point on screen
  }
  DrainEvents();
  const double showingAll = MedianTickMs(kMeasuredTicks, [&] { view.OnTimer(); });
  view.hide();

  NaiveGraph naive(server.Model());
  if (!naive.Show()) return 1;
  naive.Fill(kFilledPoints);
  const double naiveFollowing = MedianTickMs(kMeasuredTicks, [&] { naive.Tick(); });
  naive.FollowNewest(false);
  const double naiveAll = MedianTickMs(kMeasuredTicks, [&] { naive.Tick(); });

  std::fprintf(stderr, "graph_view_bench: sampling four packages alone takes %.2f ms a tick\n",
               sampling);
  std::printf(
      "Graph tick, 4 pages x 6 series x 10,000 points, following the newest: %.2f ms "
      "(naive, all data set again and all charts replotted: %.2f ms) %s\n",
      following, naiveFollowing, Verdict(following <= kGoalMs));
  std::printf(
      "Graph tick, 4 pages x 6 series x 10,000 points, showing all points: %.2f ms "
      "(naive, all data set again and all charts replotted: %.2f ms) %s\n",
      showingAll, naiveAll, Verdict(showingAll <= kGoalMs));
  PrintSpeedUpOverQtCharts(server.Model(), following, showingAll);
  return 0;
}

}  // namespace
}  // namespace calyra::bench

int main(int argc, char** argv) {
  qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication application(argc, argv);
  return calyra::bench::Run();
}
