// Tests of the Monitor's models and tab: model tester, bars, priming and intervals.
#include "views/monitor/CMonitorDlg.h"

#include <gtest/gtest.h>

#include <QAbstractItemModelTester>
#include <QAction>
#include <QComboBox>
#include <QHeaderView>
#include <QMenu>
#include <QPushButton>
#include <QScrollBar>
#include <QTabWidget>
#include <QTableView>
#include <QTest>
#include <QToolButton>
#include <QTreeView>
#include <QVBoxLayout>

#include "platform/simulated/LoadedServer.h"

namespace calyra {
namespace {

using test::LoadedServer;

SimulatedServerConfig Server(SimulatedShape shape) {
  SimulatedServerConfig config;
  config.shape = shape;
  return config;
}

QString Text(const QAbstractItemModel& model, const QModelIndex& index) {
  return model.data(index).toString();
}

// With shape {2, 2, 2}, two packages give four top-level groups (CPU 0, MEM 0, CPU 1, MEM 1), each
// CPU group holding two cores × two threads. Fatal reporting makes any inconsistency the tester
// sees, while rows are expanded and refreshed, stop the test at once.
TEST(MonitorModel, PassesTheModelTesterThroughTicksAndExpansion) {
  LoadedServer server(Server({2, 2, 2}));
  MonitorSampling sampling(server.model);
  MonitorModel model(sampling.Packages());
  QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::Fatal);
  // Every group is expanded before the tick, so the refresh also fills the child rows checked
  // below, not just the group rows.
  for (int row = 0; row < model.rowCount(); ++row) model.SetExpanded(model.index(row, 0), true);
  server.clock.AdvanceSeconds(1);
  model.Refresh(sampling);

  ASSERT_EQ(model.rowCount(), 4);
  ASSERT_EQ(model.columnCount(), 11);
  const QModelIndex cpu1 = model.index(2, 0);
  EXPECT_EQ(Text(model, cpu1), "CPU 1");
  EXPECT_EQ(model.data(model.index(2, 1), MonitorModel::kTagRole).toInt(), 201);
  EXPECT_EQ(model.data(model.index(1, 1), MonitorModel::kTagRole).toInt(), 300);
  EXPECT_EQ(model.rowCount(cpu1), 4);
  EXPECT_EQ(model.data(model.index(3, 1, cpu1), MonitorModel::kTagRole).toInt(), 201);
  EXPECT_EQ(model.parent(model.index(3, 4, cpu1)), cpu1);
  EXPECT_TRUE(model.data(cpu1, Qt::FontRole).value<QFont>().bold());
  EXPECT_EQ(model.data(model.index(2, 5), Qt::BackgroundRole).value<QBrush>().color(),
            QColor(202, 225, 255));
  EXPECT_FALSE(model.data(model.index(0, 0, cpu1), Qt::BackgroundRole).isValid());
  EXPECT_FALSE(Text(model, model.index(0, 1, cpu1)).isEmpty());
  // Row 3 is MEM 1, and its first DIMM row already has a temperature because every group was
  // expanded before the refresh.
  EXPECT_FALSE(Text(model, model.index(0, 4, model.index(3, 0))).isEmpty());

  const char* headers[] = {
      "",    "FREQ (MHZ)",  "UNCORE FREQ (MHZ)", "USAGE (%)",      "TEMPERATURE (C)",
      "DTS", "VOLTAGE (V)", "POWER (W)",         "THERMAL STATUS", "THERMAL MARGIN"};
  // Only the first ten headers have text; column 10, the alert column, is checked below through
  // its tooltip, image role and icon instead.
  for (int column = 0; column < 10; ++column) {
    EXPECT_EQ(model.headerData(column, Qt::Horizontal).toString(), headers[column]);
  }
  EXPECT_EQ(model.headerData(10, Qt::Horizontal, Qt::ToolTipRole).toString(), "ALERT");
  EXPECT_EQ(model.headerData(10, Qt::Horizontal, MonitorModel::kImageRole).toInt(), 1);
  EXPECT_FALSE(model.headerData(10, Qt::Horizontal, Qt::DecorationRole).value<QIcon>().isNull());
}

TEST(UsageBarModel, PassesTheModelTesterAndShowsBarsWithTheirColours) {
  LoadedServer server(Server({2, 3, 2}));
  MonitorSampling sampling(server.model);
  UsageBarModel model(sampling.Packages());
  QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::Fatal);
  // Only package 1 is loaded, so CPU 1's average bar reaches 100 % while package 0 stays near
  // idle.
  server.LoadPackage(1, test::kTdpLoad);
  for (int tick = 0; tick < 2; ++tick) {
    server.clock.AdvanceSeconds(1);
    for (uint32_t p = 0; p < 2; ++p) sampling.SamplePackage(p);
    model.Update(sampling.AllMetrics());
  }
  // Two rows per package (Physical, Logical) and five columns: the label, the average and one per
  // core of the three-core shape.
  ASSERT_EQ(model.rowCount(), 4);
  ASSERT_EQ(model.columnCount(), 5);
  const QStringList headers = {"", "AVERAGE", "CORE 0", "CORE 1", "CORE 2"};
  for (int column = 0; column < 5; ++column) {
    EXPECT_EQ(model.headerData(column, Qt::Horizontal).toString(), headers[column]);
  }
  EXPECT_EQ(Text(model, model.index(3, 0)), " CPU 1 (Logical)");
  EXPECT_EQ(Text(model, model.index(2, 1)), "100 %");
  EXPECT_EQ(model.data(model.index(2, 1), UsageBarModel::kPositionRole).toInt(), 100);
  // Row 0 is CPU 0 (Physical), and column 3 is its core 1, which carries no load.
  EXPECT_LT(model.data(model.index(0, 3), UsageBarModel::kPositionRole).toInt(), 10);  // idle
  EXPECT_EQ(model.data(model.index(0, 1), UsageBarModel::kColourRole).value<QColor>(),
            QColor(0, 170, 204));
  EXPECT_EQ(model.data(model.index(0, 4), UsageBarModel::kColourRole).value<QColor>(),
            QColor(255, 147, 56));
}

struct MonitorViewFixture : ::testing::Test {
  // One package gives two groups, CPU 0 at top-level row 0 and MEM 0 at row 1, for Group() and
  // Cell() below.
  MonitorViewFixture() : server(Server({1, 2, 2})), view(server.model) {}

  QModelIndex Group(int row) { return view.ValueModel().index(row, 0); }
  // Reads a child row's cell: group picks the top-level row, row the child within it.
  QString Cell(int group, int row, int column) {
    return Text(view.ValueModel(), view.ValueModel().index(row, column, Group(group)));
  }
  // Each tick moves the simulated clock one second before refreshing, so every refresh samples a
  // fresh second.
  void Tick() {
    server.clock.AdvanceSeconds(1);
    view.Refresh();
  }

  LoadedServer server;
  CMonitorDlg view;
};

TEST_F(MonitorViewFixture, PrimesThenStartsAtOneSecond) {
  // The view opens priming, with the start/stop button disabled, and then starts on its own; QTRY
  // polls up to 5 s for that.
  EXPECT_TRUE(view.IsPriming());
  EXPECT_FALSE(view.IsRunning());
  EXPECT_FALSE(view.StartStopButton().isEnabled());
  EXPECT_EQ(view.StartStopButton().text(), "Start &Monitor");
  QTRY_VERIFY_WITH_TIMEOUT(!view.IsPriming(), 5000);
  EXPECT_TRUE(view.IsRunning());
  EXPECT_TRUE(view.StartStopButton().isEnabled());
  EXPECT_EQ(view.StartStopButton().text(), "Stop &Monitor");
  EXPECT_EQ(view.TimerIntervalMs(), 1000);

  // Fifteen intervals are offered; the next test takes index 13 as 100 ms and index 14 as 50 ms.
  EXPECT_EQ(view.IntervalBox().count(), 15);
  EXPECT_EQ(view.IntervalBox().currentText(), "1000");
  QStringList items;
  for (const QAction* action : view.ViewButton().menu()->actions()) items << action->text();
  EXPECT_EQ(items, (QStringList{"&Expand All", "&Collapse All"}));
  EXPECT_EQ(view.ViewButton().text(), "&View");
  EXPECT_FALSE(view.ValueGrid().isExpanded(Group(0)));
}

TEST_F(MonitorViewFixture, AnIntervalChosenWhileStoppedWaitsForTheNextStart) {
  view.FinishPriming();
  ASSERT_TRUE(view.IsRunning());
  view.OnStartStop();
  EXPECT_FALSE(view.IsRunning());
  EXPECT_EQ(view.StartStopButton().text(), "Start &Monitor");
  // A stopped monitor reports a timer interval of 0.
  EXPECT_EQ(view.TimerIntervalMs(), 0);

  view.IntervalBox().setCurrentIndex(13);  // 100 ms
  // A choice made while stopped leaves the timer at 0 and is only applied by the next start.
  EXPECT_EQ(view.TimerIntervalMs(), 0);
  view.OnStartStop();
  EXPECT_EQ(view.TimerIntervalMs(), 100);
  view.IntervalBox().setCurrentIndex(14);  // 50 ms, taken at once while running
  EXPECT_EQ(view.TimerIntervalMs(), 50);
}

TEST_F(MonitorViewFixture, ExpandAllThenATickFillsTheRowsAndCollapseAllKeepsThem) {
  view.FinishPriming();
  Tick();
  // Without expansion the thread rows stay empty while the CPU group row still gets its usage.
  EXPECT_TRUE(Cell(0, 0, kUsageColumn).isEmpty());
  EXPECT_FALSE(Text(view.ValueModel(), view.ValueModel().index(0, kUsageColumn)).isEmpty());

  view.ExpandAll();
  EXPECT_TRUE(view.ValueGrid().isExpanded(Group(0)));
  EXPECT_TRUE(view.ValueGrid().isExpanded(Group(1)));
  server.LoadPackage(0, test::kTdpLoad);
  Tick();
  // Row 3 of CPU 0 is core 1, thread 1, shown at full load. Group 1 is MEM 0, whose first DIMM row
  // now has a temperature.
  EXPECT_EQ(Cell(0, 3, kUsageColumn), "100.0");
  EXPECT_FALSE(Cell(1, 0, kTemperatureColumn).isEmpty());
  // Bar row 1 is CPU 0 (Logical), and column 1 its average.
  EXPECT_EQ(view.BarModel().data(view.BarModel().index(1, 1)).toString(), "100 %");

  view.CollapseAll();
  EXPECT_FALSE(view.ValueGrid().isExpanded(Group(0)));
  server.IdleAll();
  Tick();
  // Expanding does not refresh by itself: the thread row still shows the load from before the idle
  // tick until Tick() runs again.
  view.ExpandAll();
  EXPECT_EQ(Cell(0, 3, kUsageColumn), "100.0");  // the last values until the next tick
  Tick();
  EXPECT_NE(Cell(0, 3, kUsageColumn), "100.0");
}

TEST_F(MonitorViewFixture, ExpandingOneGroupByHandRefreshesOnlyThatGroup) {
  view.FinishPriming();
  // Expanding through the tree view rather than ExpandAll shows that a click-style expand reaches
  // the model too, and that only that group is refreshed.
  view.ValueGrid().expand(Group(0));
  Tick();
  EXPECT_FALSE(Cell(0, 0, kFrequencyColumn).isEmpty());
  EXPECT_TRUE(Cell(1, 0, kTemperatureColumn).isEmpty());
  view.ValueGrid().collapse(Group(0));
  server.LoadPackage(0, test::kTdpLoad);
  Tick();
  // Once collapsed, the group's rows keep their idle values through the loaded tick.
  EXPECT_NE(Cell(0, 0, kUsageColumn), "100.0");
}

// The Monitor as the main window holds it: a tab page in a window `width` pixels wide, every
// group expanded and the rows filled.
struct MonitorInWindow {
  // The view is added as a tab of the window and is not deleted here. server is declared before
  // window, so window, and the view inside it, is destroyed before server.
  MonitorInWindow(SimulatedShape shape, int width, int height = 700) : server(Server(shape)) {
    auto* layout = new QVBoxLayout(&window);
    auto* tabs = new QTabWidget(&window);
    layout->addWidget(tabs);
    view = new CMonitorDlg(server.model);
    tabs->addTab(view, QStringLiteral("Monitor"));
    window.resize(width, height);
    window.show();
    EXPECT_TRUE(QTest::qWaitForWindowExposed(&window));
    // Priming is skipped and every group expanded before the one refresh, so the grids hold their
    // full row count when measured.
    view->FinishPriming();
    view->ExpandAll();
    server.clock.AdvanceSeconds(1);
    view->Refresh();
    // The grids lay their scroll bars out after the events already queued.
    QTest::qWait(50);
  }

  LoadedServer server;
  QWidget window;
  CMonitorDlg* view = nullptr;
};

// True when the section `column` of `header` lies wholly inside the viewport of `grid`.
bool SectionShows(const QAbstractItemView& grid, const QHeaderView& header, int column) {
  // A section scrolled off to the left has a negative viewport position, and one cut off on the
  // right ends past the viewport width; either makes this false.
  const int left = header.sectionViewportPosition(column);
  return left >= 0 && left + header.sectionSize(column) <= grid.viewport()->width();
}

TEST(MonitorFit, EveryColumnAndEveryCoreShowsWithoutScrollingSideways) {
  struct Case {
    SimulatedShape shape;
    int width;
  };
  // Shapes are packages × cores × threads; each runs at widths from a narrow 1024 px up to 1600
  // px.
  const Case cases[] = {
      {{2, 8, 2}, 1024},  {{2, 8, 2}, 1100},  {{2, 8, 2}, 1600},
      {{4, 24, 2}, 1280}, {{4, 24, 2}, 1600}, {{1, 24, 1}, 1280},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.shape.packages << "x" << c.shape.coresPerPackage << "x"
                                    << c.shape.threadsPerCore << " at " << c.width << " px");
    MonitorInWindow monitor(c.shape, c.width);
    QTreeView& values = monitor.view->ValueGrid();
    QTableView& bars = monitor.view->BarGrid();
    // The vertical bar must show, so the width check below holds even with that bar taking room
    // from the viewport.
    ASSERT_TRUE(values.verticalScrollBar()->isVisible());  // every group expanded
    EXPECT_FALSE(values.horizontalScrollBar()->isVisible());
    EXPECT_TRUE(SectionShows(values, *values.header(), kAlertColumn));
    EXPECT_FALSE(bars.horizontalScrollBar()->isVisible());
    const int lastCore = bars.model()->columnCount() - 1;
    EXPECT_TRUE(SectionShows(bars, *bars.horizontalHeader(), lastCore));
    // A full bar's text fits its cell, in a text still easy to read.
    const int cell = bars.horizontalHeader()->sectionSize(lastCore);
    const QFontMetrics text(bars.font());
    EXPECT_LT(text.horizontalAdvance(QStringLiteral("100 %")) + UsageBarDelegate::kTextRoom, cell);
    EXPECT_GE(bars.font().pointSizeF(), 7);
  }
}

TEST(MonitorFit, TheBarGridEndsWithItsLastRow) {
  struct Case {
    SimulatedShape shape;
    int width;
    bool scrolls;
  };
  // At 800 px the 4 × 24 × 2 grid is too wide and is expected to scroll sideways, while the 2 × 8
  // × 2 grid at 1280 px is not.
  const Case cases[] = {{{2, 8, 2}, 1280, false}, {{4, 24, 2}, 800, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.width);
    // A 1200 px tall window leaves room for every bar row, so no vertical scroll bar is expected.
    MonitorInWindow monitor(c.shape, c.width, 1200);
    QTableView& bars = monitor.view->BarGrid();
    EXPECT_EQ(bars.horizontalScrollBar()->isVisible(), c.scrolls);
    EXPECT_FALSE(bars.verticalScrollBar()->isVisible());
    // Every row shows whole and no empty strip lies below the last.
    EXPECT_EQ(bars.viewport()->height(),
              bars.verticalHeader()->defaultSectionSize() * bars.model()->rowCount());
  }
}

}  // namespace
}  // namespace calyra
