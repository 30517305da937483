// Tests of the Graph's values, axes, zoom and pages.
#include <gtest/gtest.h>

#include <qcustomplot.h>

#include <QCheckBox>
#include <QComboBox>
#include <QMenu>
#include <QPushButton>
#include <QSignalSpy>
#include <QTabWidget>
#include <QTest>
#include <algorithm>
#include <array>
#include <cmath>

#include "platform/simulated/LoadedServer.h"
#include "support/SimulatedModel.h"
#include "views/UsageRule.h"
#include "views/graph/CGraphDlg.h"
#include "views/graph/CGraphForm.h"
#include "views/graph/GraphSeries.h"

namespace calyra {
namespace {

using test::SimulatedModel;
using Values = std::array<double, kGraphSeriesCount>;

// One value per series, in series order. Frequency 2394.57 is plotted as 2394.6.
constexpr Values kSomeValues = {2394.57, 55.0, 120.0, 60.0, 20.0, 35.0};

// Each call adds one point to every series at the next x.
void AddPoints(GraphPageSeries& series, int count) {
  for (int i = 0; i < count; ++i) series.AddPoints(kSomeValues);
}

struct VisibleRange {
  double low;
  double high;
};

// Reads the part of the x axis on show, as opposed to its whole range.
VisibleRange Visible(const GraphPageSeries& series) {
  return {series.Axis().VisibleMinimum(), series.Axis().VisibleMaximum()};
}

TEST(GraphValues, PlottedValuesAreRoundedToFifthsAfterTheUsageRule) {
  struct Case {
    double value;
    double shownUsage;  // NAN: not a usage case
    double plotted;
  };
  // Usage at 99.2 or above, 150 included, is shown as 100, while 99.0 and 98.6 stay. Plotting then
  // rounds to the nearest 0.2: 12.34 to 12.4 and 0.09 to 0.0. Halfway 0.1 goes up to 0.2.
  const Case cases[] = {
      {99.3, 100.0, 100.0},   {99.2, 100.0, 100.0}, {98.6, 98.6, 98.6},
      {150.0, 100.0, 100.0},  {99.0, 99.0, 99.0},   {12.34, 12.34, 12.4},
      {2394.57, NAN, 2394.6}, {0.09, NAN, 0.0},     {0.1, NAN, 0.2},
  };
  for (const Case& c : cases) {
    if (!std::isnan(c.shownUsage)) {
      EXPECT_DOUBLE_EQ(ShownUsage(c.value), c.shownUsage) << c.value;
      EXPECT_DOUBLE_EQ(RoundToFifth(ShownUsage(c.value)), c.plotted) << c.value;
    } else {
      EXPECT_DOUBLE_EQ(RoundToFifth(c.value), c.plotted) << c.value;
    }
  }
}

TEST(GraphValues, MemoryTemperatureCountsPresentControllersOverAllControllers) {
  SimulatedServerConfig config;
  config.shape = {1, 2, 1};
  // Both DIMMs are on controller 0, so controller 1 is absent though the count is 2.
  config.dimms = {{0, 0, 0}, {0, 0, 1}};  // controller 1 has no DIMM
  test::LoadedServer server(config);
  const MEM& mem = server.model.mem(0);
  ASSERT_EQ(mem.controllerCount, 2);
  ASSERT_TRUE(mem.controllers[0].present);
  ASSERT_FALSE(mem.controllers[1].present);

  PackageMetrics package(2);
  MemoryMetrics memory;
  memory.controllerTemperature[0] = 71;
  memory.controllerTemperature[1] = 50;  // an absent controller's entry does not count
  // Only the present controller's 71 counts, divided by both controllers: 71/2 = 35.
  EXPECT_EQ(GraphValues(package, memory, mem)[5], 35.0);
  memory.controllerTemperature[0] = 0;
  EXPECT_EQ(GraphValues(package, memory, mem)[5], 0.0);

  // A real tick: controller 0's average DIMM temperature, halved.
  GraphPageSeries page(server.model, 0);
  server.clock.AdvanceSeconds(1.0);
  page.Tick();
  const auto& dimms = mem.controllers[0].channels[0].dimms;
  // Integer average of the two DIMMs, which is halved again as an integer to match the plotted
  // value.
  const int average = (dimms[0].temperature + dimms[1].temperature) / 2;
  ASSERT_GT(average, 0);
  EXPECT_EQ(page.Points(5)->at(0)->value, static_cast<double>(average / 2));
}

TEST(GraphValues, ALoadedPackagePlotsItsFrequencyUsageAndPower) {
  SimulatedServerConfig config;
  config.shape = {2, 4, 2};
  test::LoadedServer server(config);
  // Package 0 runs the TDP load while package 1 stays idle, so the two pages can be compared
  // series by series.
  server.LoadPackage(0, test::kTdpLoad);
  GraphPageSeries loaded(server.model, 0);
  GraphPageSeries idle(server.model, 1);
  for (int t = 0; t < 3; ++t) {
    server.clock.AdvanceSeconds(1.0);
    loaded.Tick();
    idle.Tick();
  }
  ASSERT_EQ(loaded.PointCount(), 3);
  const auto last = [](const GraphPageSeries& page, int series) {
    return page.Points(series)->at(page.PointCount() - 1)->value;
  };
  // Under full load, usage shows exactly 100 by the usage rule.
  EXPECT_EQ(last(loaded, 1), 100.0);
  EXPECT_LT(last(idle, 1), 50.0);
  EXPECT_GT(last(loaded, 0), 1000.0) << "MHz";
  EXPECT_GT(last(loaded, 2), last(idle, 2)) << "package power";
  EXPECT_GT(last(loaded, 3), 0.0);
  EXPECT_GT(last(loaded, 4), 0.0) << "memory power";
  for (int s = 0; s < kGraphSeriesCount; ++s) {
    const double y = last(loaded, s);
    // Every plotted value lies on a multiple of 0.2.
    EXPECT_DOUBLE_EQ(y, RoundToFifth(y)) << kGraphSeries[s].name;
  }
}

TEST(GraphTabs, SixteenColoursRepeatAndEachTabCarriesFour) {
  const std::array<GraphColor, 4> first = GraphTabColors(0);
  EXPECT_EQ(first[0], (GraphColor{255, 255, 255}));
  EXPECT_EQ(first[1], (GraphColor{0, 0, 0}));
  EXPECT_EQ(first[2], (GraphColor{0, 174, 239}));
  EXPECT_EQ(first[3], (GraphColor{255, 255, 255}));
  // Indexes wrap every 16: 16 matches 0 and 17 matches 1.
  EXPECT_EQ(GraphTabColors(15)[2], (GraphColor{96, 51, 10}));
  EXPECT_EQ(GraphTabColors(16)[2], first[2]);
  EXPECT_EQ(GraphTabColors(17)[2], GraphTabColors(1)[2]);
}

class GraphAxis : public ::testing::Test {
 protected:
  // One package, so the series below is package 0.
  SimulatedModel server_{{1, 2, 1}};
  GraphPageSeries series_{server_.model, 0};
};

TEST_F(GraphAxis, TheAxisGrowsAtPoint101AndThenSlidesWithWidth101) {
  series_.AddPoints(kSomeValues);
  for (int s = 0; s < kGraphSeriesCount; ++s) EXPECT_EQ(series_.Points(s)->at(0)->key, 0.0);
  EXPECT_EQ(series_.Points(0)->at(0)->value, 2394.6);
  // Points 0 to 100 fit the initial axis of 100, so the range stays automatic.
  AddPoints(series_, 100);  // x = 100 does not move the axes
  EXPECT_EQ(series_.Axis().Maximum(), 100.0);
  EXPECT_EQ(Visible(series_).high, 100.0);
  EXPECT_TRUE(series_.Axis().AutomaticVisibleRange());

  // The 102nd point, at x = 101, grows the axis and switches the automatic range off.
  series_.AddPoints(kSomeValues);  // x = 101
  EXPECT_EQ(series_.Axis().Maximum(), 101.0);
  EXPECT_EQ(Visible(series_).low, 0.0);
  EXPECT_EQ(Visible(series_).high, 101.0);
  EXPECT_FALSE(series_.Axis().AutomaticVisibleRange());
  AddPoints(series_, 5);  // x = 106
  EXPECT_EQ(series_.Axis().Maximum(), 106.0);
  // At x = 106 the window slides to 5..106, keeping a width of 101.
  EXPECT_EQ(Visible(series_).low, 5.0);
  EXPECT_EQ(Visible(series_).high, 106.0);
}

TEST_F(GraphAxis, AfterResetAllDataTheWindowSlidesWithWidth100) {
  AddPoints(series_, 150);
  series_.Clear();
  EXPECT_EQ(series_.PointCount(), 0);
  EXPECT_EQ(series_.Axis().Maximum(), 100.0);
  EXPECT_EQ(Visible(series_).low, 0.0);
  EXPECT_EQ(Visible(series_).high, 100.0);
  // 103 points reach x = 102. After a clear the window is 100 wide, so it shows 2..102.
  AddPoints(series_, 103);  // x = 102
  EXPECT_EQ(Visible(series_).low, 2.0);
  EXPECT_EQ(Visible(series_).high, 102.0);
}

TEST_F(GraphAxis, AZoomedViewStaysUntilTheUserScrollsBackToTheEnd) {
  // 200 points end at x = 199, so the width of 101 shows 98..199.
  AddPoints(series_, 200);  // x = 0 ... 199, view 98 ... 199
  // Zooming by 0.5 halves the width of 101 to 50.5 around x = 120.
  series_.Axis().Zoom(0.5, 120.0);
  const VisibleRange zoomed = Visible(series_);
  EXPECT_NEAR(zoomed.high - zoomed.low, 50.5, 1e-9);
  EXPECT_LT(zoomed.high, 199.0);
  AddPoints(series_, 10);
  EXPECT_EQ(series_.Axis().Maximum(), 209.0);
  EXPECT_EQ(Visible(series_).low, zoomed.low);
  EXPECT_EQ(Visible(series_).high, zoomed.high);

  // Scrolling past the end stops at the last point. From there the view follows new points at the
  // zoomed width.
  series_.Axis().ScrollTo(1e9);  // back at the end
  EXPECT_EQ(Visible(series_).high, 209.0);
  series_.AddPoints(kSomeValues);
  EXPECT_EQ(Visible(series_).high, 210.0);
  EXPECT_NEAR(Visible(series_).high - Visible(series_).low, 50.5, 1e-9);
}

TEST_F(GraphAxis, ZoomStopsAtTenPointsAndAtTheWholeAxis) {
  AddPoints(series_, 300);
  for (int i = 0; i < 20; ++i) series_.Axis().Zoom(0.5, 250.0);
  // Twenty halvings would go far below 10 points; the width stops at the zoom limit.
  EXPECT_DOUBLE_EQ(Visible(series_).high - Visible(series_).low, kGraphZoomLimit);
  for (int i = 0; i < 20; ++i) series_.Axis().Zoom(2.0, 250.0);
  // Zooming out stops at the whole axis, 0..299 for 300 points.
  EXPECT_EQ(Visible(series_).low, 0.0);
  EXPECT_EQ(Visible(series_).high, 299.0);
}

TEST_F(GraphAxis, ThePointAfter10000ClearsEverySeries) {
  AddPoints(series_, 10001);  // x = 0 ... 10000
  EXPECT_EQ(series_.PointCount(), 10001);
  EXPECT_EQ(series_.Axis().Maximum(), 10000.0);
  // The point after x = 10000 empties every series and is not kept itself. The axis goes back to
  // 0..100, and the next point starts again at x = 0.
  series_.AddPoints(kSomeValues);  // x = 10001
  for (int s = 0; s < kGraphSeriesCount; ++s) EXPECT_TRUE(series_.Points(s)->isEmpty());
  EXPECT_EQ(series_.Axis().Maximum(), 100.0);
  EXPECT_EQ(Visible(series_).low, 0.0);
  EXPECT_EQ(Visible(series_).high, 100.0);
  series_.AddPoints(kSomeValues);
  EXPECT_EQ(series_.Points(0)->at(0)->key, 0.0);
  EXPECT_EQ(series_.PointCount(), 1);
}

// Each axis's highest value as a share of its height: where the line lies on the chart.
double TopShare(const GraphPageSeries& series, bool secondary) {
  double highest = 0.0;
  for (int s = 0; s < kGraphSeriesCount; ++s) {
    if (kGraphSeries[s].secondaryAxis == secondary)
      highest = std::max(highest, series.HighestValue(s));
  }
  // For example, a highest value of 90 on an axis topped at 100 gives 0.9.
  return highest / series.AxisTop(secondary);
}

// A flat frequency line must not lie on the row of the highest primary line, whatever the two
// values: with the same headroom on both axes each would sit at 1/1.1 of the height.
TEST_F(GraphAxis, TheHighestFrequencyAndTheHighestPrimaryValueLieOnDifferentRows) {
  // Before any point, each axis has its own fixed top.
  EXPECT_EQ(series_.AxisTop(false), kGraphPrimaryInitialTop) << "no points yet";
  EXPECT_EQ(series_.AxisTop(true), kGraphSecondaryInitialTop);
  const Values cases[] = {
      {2400.0, 55.0, 140.6, 60.0, 20.0, 35.0},  // power highest, as on a TDP run
      {3600.0, 100.0, 95.0, 70.0, 12.0, 40.0},  // usage highest
      {800.0, 3.0, 30.0, 35.0, 4.0, 28.0},      // an idle package
      {100000.0, 0.2, 0.2, 0.2, 0.2, 0.2},      // primary values under the smallest top
  };
  for (const Values& values : cases) {
    series_.Clear();
    for (int t = 0; t < 3; ++t) series_.AddPoints(values);
    const double primary = TopShare(series_, false);
    const double secondary = TopShare(series_, true);
    // The two axes' top lines must be more than 5% of the height apart, so they never overlap.
    EXPECT_GT(std::abs(primary - secondary), 0.05)
        << "frequency " << values[0] << " W " << values[2];
    EXPECT_LT(primary, 1.0) << "neither line runs along the top edge";
    EXPECT_GT(secondary, 0.5) << "the frequency still fills most of its axis";
  }
  series_.Clear();
  // All-zero values still leave a positive top, so the axis keeps a non-empty range.
  series_.AddPoints({0.0, 0.0, 0.0, 0.0, 0.0, 0.0});
  EXPECT_GT(series_.AxisTop(false), 0.0) << "an axis of zeros still spans a range";
  EXPECT_GT(series_.AxisTop(true), 0.0);
}

class GraphView : public ::testing::Test {
 protected:
  // Two packages, so the view has two pages, one per package.
  SimulatedModel server_{{2, 2, 1}};
  CGraphDlg view_{server_.model};
};

TEST_F(GraphView, StartsStoppedAndTheButtonRunsTheTimer) {
  EXPECT_FALSE(view_.Running());
  EXPECT_FALSE(view_.Timer().isActive());
  EXPECT_EQ(view_.StartStopButton()->text(), "Start &Graph");
  EXPECT_EQ(view_.IntervalList()->currentText(), "1000");

  view_.StartStopButton()->click();
  EXPECT_TRUE(view_.Running());
  EXPECT_TRUE(view_.Timer().isActive());
  EXPECT_EQ(view_.Timer().interval(), 1000);
  EXPECT_EQ(view_.StartStopButton()->text(), "Stop &Graph");

  view_.IntervalList()->setCurrentText("50");
  EXPECT_TRUE(view_.Timer().isActive());
  EXPECT_EQ(view_.Timer().interval(), 50);

  view_.StartStopButton()->click();
  EXPECT_FALSE(view_.Timer().isActive());
  // Changing the interval while stopped leaves the timer off. The new interval is used at the next
  // start.
  view_.IntervalList()->setCurrentText("200");  // stopped: the timer stays off
  EXPECT_FALSE(view_.Timer().isActive());
  view_.StartStopButton()->click();
  EXPECT_EQ(view_.Timer().interval(), 200);
  // Starting and stopping alone plots nothing; points come only from timer ticks.
  for (int p = 0; p < view_.PageCount(); ++p) EXPECT_EQ(view_.Page(p)->Series().PointCount(), 0);
}

TEST_F(GraphView, EveryPageTicksWhetherShownOrNot) {
  ASSERT_EQ(view_.PageCount(), 2);
  EXPECT_EQ(view_.Tabs()->tabText(0), "SKT 0");
  EXPECT_EQ(view_.Tabs()->tabText(1), "SKT 1");
  EXPECT_EQ(view_.Tabs()->tabPosition(), QTabWidget::South);
  // Each timer tick adds a point to every page, not only to the tab on show.
  view_.OnTimer();
  view_.OnTimer();
  for (int p = 0; p < 2; ++p) {
    EXPECT_EQ(view_.Page(p)->Series().Package(), static_cast<uint32_t>(p));
    EXPECT_EQ(view_.Page(p)->Series().PointCount(), 2);
  }
}

TEST_F(GraphView, PrimingSamplesEveryPageWithoutHoldingTheWindow) {
  // Priming starts with the view and ends by itself within 5 s. Until then the event loop keeps
  // running.
  EXPECT_TRUE(view_.Priming()) << "the 200 ms waits run as timer steps";
  QTRY_VERIFY_WITH_TIMEOUT(!view_.Priming(), 5000);
  for (int p = 0; p < view_.PageCount(); ++p) {
    // A nonzero TSC value shows each page took its priming sample. No point is plotted from it.
    EXPECT_NE(view_.Page(p)->Series().Metrics().threads[0].tscTrack.curValue, 0u);
    EXPECT_EQ(view_.Page(p)->Series().PointCount(), 0) << "priming plots nothing";
  }
}

TEST_F(GraphView, LabelsAndMarkersChangeEveryPageEvenWhileStopped) {
  for (int p = 0; p < 2; ++p) {
    EXPECT_FALSE(view_.Page(p)->LabelsVisible());
    EXPECT_FALSE(view_.Page(p)->MarkersVisible());
  }
  // One check box changes every page, whether or not the timer runs.
  view_.LabelsBox()->click();
  for (int p = 0; p < 2; ++p) EXPECT_TRUE(view_.Page(p)->LabelsVisible()) << "page " << p;
  view_.MarkersBox()->click();
  for (int p = 0; p < 2; ++p) EXPECT_TRUE(view_.Page(p)->MarkersVisible()) << "page " << p;
  view_.LabelsBox()->click();
  for (int p = 0; p < 2; ++p) EXPECT_FALSE(view_.Page(p)->LabelsVisible()) << "page " << p;
}

TEST_F(GraphView, ResetAllDataFromTheViewMenuEmptiesEveryPage) {
  // 120 ticks push the axis past its initial 100, so the reset has something to restore.
  for (int t = 0; t < 120; ++t) view_.OnTimer();
  QMenu* menu = view_.ViewButton()->menu();
  ASSERT_NE(menu, nullptr);
  ASSERT_EQ(menu->actions().size(), 1);
  EXPECT_EQ(menu->actions()[0]->text(), "&Reset All Data");
  menu->actions()[0]->trigger();
  for (int p = 0; p < 2; ++p) {
    EXPECT_EQ(view_.Page(p)->Series().PointCount(), 0);
    EXPECT_EQ(view_.Page(p)->Series().Axis().Maximum(), 100.0);
  }
}

TEST_F(GraphView, TheChartShowsSixNamedSeriesOnTwoAxes) {
  QCustomPlot& chart = *view_.Page(0)->Chart();
  ASSERT_EQ(chart.graphCount(), kGraphSeriesCount);
  for (int s = 0; s < kGraphSeriesCount; ++s) {
    const QCPGraph& graph = *chart.graph(s);
    EXPECT_EQ(graph.name().toStdString(), kGraphSeries[s].name);
    const GraphColor& rgb = kGraphSeries[s].color;
    EXPECT_EQ(graph.pen().color(), QColor(rgb.red, rgb.green, rgb.blue));
    EXPECT_EQ(graph.valueAxis(), kGraphSeries[s].secondaryAxis ? chart.yAxis2 : chart.yAxis);
  }
  EXPECT_EQ(chart.yAxis->label(), "Power / Temperature / Usage");
  EXPECT_EQ(chart.yAxis2->label(), "Frequency");
  EXPECT_TRUE(chart.yAxis2->visible());
  EXPECT_TRUE(chart.legend->visible());
  // Before any point, the chart shows the initial tops 400.1 and 8000.1. After a refresh it
  // follows the series' computed tops.
  EXPECT_EQ(chart.yAxis->range().upper, 400.1);
  EXPECT_EQ(chart.yAxis2->range().upper, 8000.1);
  view_.Page(0)->Series().AddPoints(kSomeValues);
  view_.Page(0)->Refresh();
  EXPECT_EQ(chart.yAxis->range().upper, view_.Page(0)->Series().AxisTop(false));
  EXPECT_EQ(chart.yAxis2->range().upper, view_.Page(0)->Series().AxisTop(true));
}

TEST_F(GraphView, TheWheelZoomsTheXAxisOnly) {
  view_.resize(1280, 700);
  view_.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&view_));
  CGraphForm& page = *view_.Page(0);
  // 300 ticks reach x = 299, more than one window, so a zoomed view can be scrolled.
  for (int t = 0; t < 300; ++t) view_.OnTimer();
  QCustomPlot& chart = *page.Chart();
  const QCPRange primaryBefore = chart.yAxis->range();
  const QPointF middle(chart.axisRect()->center());
  // An angle delta of 120 up is one wheel step. The checks below show it zooms in around the
  // middle, not the end.
  QWheelEvent wheel(middle, chart.mapToGlobal(middle), QPoint(), QPoint(0, 120), Qt::NoButton,
                    Qt::NoModifier, Qt::NoScrollPhase, false);
  QCoreApplication::sendEvent(&chart, &wheel);
  const GraphXAxis& axis = page.Series().Axis();
  EXPECT_LT(axis.VisibleMaximum() - axis.VisibleMinimum(), 101.0);
  EXPECT_LT(axis.VisibleMaximum(), axis.Maximum()) << "zoomed around the middle, not the end";
  EXPECT_EQ(chart.xAxis->range().lower, axis.VisibleMinimum());
  // Only the x axis changes; the primary y range stays as it was.
  EXPECT_EQ(chart.yAxis->range(), primaryBefore);
  EXPECT_TRUE(page.ScrollBar()->isVisible());

  // Halfway along the bar shows the middle of what is hidden, to within a step of the bar.
  QScrollBar& bar = *page.ScrollBar();
  const double hidden =
      axis.Maximum() - axis.Minimum() - (axis.VisibleMaximum() - axis.VisibleMinimum());
  // Hidden span is the whole axis less the visible width. Each step of the bar moves the view by
  // the hidden span over the bar's maximum.
  const double unitsPerStep = hidden / bar.maximum();
  bar.setValue(bar.maximum() / 2);
  EXPECT_NEAR(axis.VisibleMinimum(), hidden / 2, unitsPerStep);

  // The scroll bar taken to its end follows the newest point again.
  page.ScrollBar()->setValue(page.ScrollBar()->maximum());
  EXPECT_EQ(axis.VisibleMaximum(), axis.Maximum());
  view_.OnTimer();
  // Back at the end, the next tick at x = 300 is on show.
  EXPECT_EQ(axis.VisibleMaximum(), 300.0);
}

}  // namespace
}  // namespace calyra
