// Tests of the Data Log tab on a simulated server: controls, timer, rows and limits.
#include "views/datalog/CDataLogDlg.h"

#include <gtest/gtest.h>

#include <QAbstractItemModelTester>
#include <QComboBox>
#include <QHeaderView>
#include <QMenu>
#include <QPushButton>
#include <QScrollBar>
#include <QTabBar>
#include <QTabWidget>
#include <QTableView>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "support/FakePlatform.h"
#include "support/SimulatedModel.h"
#include "views/datalog/CDataLogForm.h"

namespace calyra {
namespace {

using test::RecordingPrompt;
using test::SimulatedModel;

// The Data Log on a simulated server whose clock moves one interval per tick.
struct LogView {
  // The default shape has two packages. The view is primed here, before any tick, so tests start
  // from a primed view.
  explicit LogView(SimulatedShape shape = {2, 2, 2}) : server(shape), view(server.model, prompt) {
    view.CompletePriming();
  }

  DataLogModel& Cpu() { return view.Page(kCpuLogKind).Model(); }
  DataLogModel& Mem() { return view.Page(kMemLogKind).Model(); }
  // The clock moves by the current interval first, so the sample taken by OnTimer spans exactly
  // one interval; for example, 1000 ms advances 1.0 s.
  void Tick() {
    server.clock.AdvanceSeconds(view.IntervalMs() / 1000.0);
    view.OnTimer();
  }
  // All three settings are replaced, in the order path, stop-after, maximum records. The editor
  // hook accepts them, and OnLogSettings applies them at once.
  void Settings(const QString& path, int stopAfter, int maxRecords) {
    view.editLogSettings = [=](DataLogSettings& settings) {
      settings = {path, stopAfter, maxRecords};
      return true;
    };
    view.OnLogSettings();
  }
  // Rows are read in display order: row 0 is the top of the list, which is the newest row unless a
  // test has sorted it.
  std::vector<std::string> Column(DataLogModel& model, int column) {
    std::vector<std::string> texts;
    for (int r = 0; r < model.rowCount(); ++r)
      texts.push_back(model.Row(r)[static_cast<size_t>(column)]);
    return texts;
  }

  SimulatedModel server;
  RecordingPrompt prompt;
  CDataLogDlg view;
};

TEST(DataLogView, StartsStoppedWithEmptyLogsAndItsControls) {
  LogView log;
  EXPECT_FALSE(log.view.Running());
  EXPECT_FALSE(log.view.Timer().isActive());
  EXPECT_EQ(log.view.StartButton()->text(), "Start &Log");
  EXPECT_EQ(log.Cpu().rowCount(), 0);
  EXPECT_EQ(log.Mem().rowCount(), 0);
  EXPECT_EQ(log.view.IntervalBox()->currentText(), "1000");
  ASSERT_EQ(log.view.LevelBox()->count(), 2);
  EXPECT_EQ(log.view.LevelBox()->currentText(), "1");
  // The default log path ends in a slash, so file names are appended straight to it.
  EXPECT_EQ(log.view.Settings().logPath, QDir::homePath() + "/");
  EXPECT_EQ(log.view.Settings().maxRecords, 10000);
  EXPECT_EQ(log.Cpu().MaxRecords(), 10000);
  EXPECT_EQ(log.Mem().MaxRecords(), 10000);
  EXPECT_EQ(log.view.Tabs()->tabPosition(), QTabWidget::South);
  EXPECT_EQ(log.view.Tabs()->tabText(0), "CPU");
  EXPECT_EQ(log.view.Tabs()->tabText(1), "MEM");
  EXPECT_EQ(log.view.Tabs()->tabBar()->tabData(0).value<QColor>(), QColor(0, 174, 239));
  EXPECT_EQ(log.view.Tabs()->tabBar()->tabData(1).value<QColor>(), QColor(0, 205, 0));
  EXPECT_EQ(log.Cpu().columnCount(), 13);
  EXPECT_EQ(log.Mem().columnCount(), 7);
  QStringList commands;
  for (QAction* action : log.view.LogMenu()->actions()) {
    if (!action->isSeparator()) commands << action->text();
  }
  EXPECT_EQ(commands, (QStringList{"&Clear All Logs", "Log &Settings...", "Save as CS&V...",
                                   "Save as Te&xt file...", "Save as &HTML..."}));
  EXPECT_EQ(log.view.LogButton()->text(), "&Log");
}

TEST(DataLogView, StartStopAndIntervalsDriveTheTimer) {
  LogView log;
  // Index 2 of the interval list is 3000 ms and index 14 is 50 ms, as the interval checks below
  // show.
  log.view.IntervalBox()->setCurrentIndex(2);
  EXPECT_FALSE(log.view.Timer().isActive()) << "changing the interval while stopped starts nothing";
  QTest::mouseClick(log.view.StartButton(), Qt::LeftButton);
  EXPECT_TRUE(log.view.Running());
  EXPECT_EQ(log.view.StartButton()->text(), "Stop &Log");
  EXPECT_EQ(log.view.Timer().interval(), 3000);
  // While the log runs, a new interval takes effect at once on the running timer.
  log.view.IntervalBox()->setCurrentIndex(14);
  EXPECT_TRUE(log.view.Timer().isActive());
  EXPECT_EQ(log.view.Timer().interval(), 50);
  log.view.OnStartStop();
  EXPECT_FALSE(log.view.Timer().isActive());
  EXPECT_EQ(log.view.StartButton()->text(), "Start &Log");

  // The level box sets the level of both pages together.
  log.view.LevelBox()->setCurrentIndex(1);
  EXPECT_EQ(log.view.Page(kCpuLogKind).Level(), 1);
  EXPECT_EQ(log.view.Page(kMemLogKind).Level(), 1);
}

TEST(DataLogView, TheFirstCallLogsNoProcessorRowsForPackageZero) {
  LogView log;
  // The first tick logs only package 1's processor row, while memory logs both packages. Package 1
  // is written last, so it is on top.
  log.Tick();
  EXPECT_EQ(log.Column(log.Cpu(), 1), (std::vector<std::string>{"1"}));
  EXPECT_EQ(log.Column(log.Mem(), 1), (std::vector<std::string>{"1", "0"}));
  log.Tick();
  // The second tick puts package 1 above package 0, above the first tick's package 1 row.
  EXPECT_EQ(log.Column(log.Cpu(), 1), (std::vector<std::string>{"1", "0", "1"}));
  // Clearing the logs does not bring the skip back.
  log.view.OnClearAllLogs();
  EXPECT_EQ(log.Cpu().rowCount(), 0);
  EXPECT_EQ(log.Mem().rowCount(), 0);
  log.Tick();
  // After clearing, both packages are logged, because the skip applies only to the view's first
  // tick.
  EXPECT_EQ(log.Column(log.Cpu(), 1), (std::vector<std::string>{"1", "0"}));
}

TEST(DataLogView, TheDetailedLevelPutsEachPackagesThreadsAboveItsRow) {
  // One package of two cores with two threads each gives four thread rows. Each tick therefore
  // writes five processor rows at the detailed level.
  LogView log({1, 2, 2});
  log.view.LevelBox()->setCurrentIndex(1);
  log.Tick();
  log.Tick();
  // Newest first: threads 3 to 0 of the package, then its package row.
  EXPECT_EQ(log.Column(log.Cpu(), 2), (std::vector<std::string>{"1", "1", "0", "0", ""}));
  EXPECT_EQ(log.Column(log.Cpu(), 3), (std::vector<std::string>{"1", "0", "1", "0", ""}));
  // The default memory: slot 0 of every channel of both controllers.
  EXPECT_EQ(log.Column(log.Mem(), 3),
            (std::vector<std::string>{"5", "4", "3", "2", "3", "2", "1", "0", "", "5", "4", "3",
                                      "2", "3", "2", "1", "0", ""}));
}

// The memory list used to grow past the maximum at the detailed level, one row per DIMM and
// tick; both lists now keep at most the maximum.
TEST(DataLogView, BothListsKeepAtMostTheMaximumRecords) {
  for (const int level : {0, 1}) {
    SCOPED_TRACE(level);
    LogView log({1, 2, 2});
    log.view.LevelBox()->setCurrentIndex(level);
    // Maximum of 5 records. A stop-after of 0 leaves the log running.
    log.Settings(QDir::homePath() + "/", 0, 5);
    EXPECT_EQ(log.Cpu().MaxRecords(), 5);
    std::vector<int> cpuCounts;
    std::vector<int> memCounts;
    for (int tick = 0; tick < 8; ++tick) {
      log.Tick();
      cpuCounts.push_back(log.Cpu().rowCount());
      memCounts.push_back(log.Mem().rowCount());
    }
    if (level == 0) {
      // At the summary level, processor rows lag one tick behind memory because of the first-tick
      // skip. Both lists then stop at 5.
      EXPECT_EQ(cpuCounts, (std::vector<int>{0, 1, 2, 3, 4, 5, 5, 5}));
      EXPECT_EQ(memCounts, (std::vector<int>{1, 2, 3, 4, 5, 5, 5, 5}));
    } else {
      // At the detailed level, one tick writes more than five rows (five processor rows, nine
      // memory rows), so each list is full from its first logged tick.
      EXPECT_EQ(cpuCounts, (std::vector<int>{0, 5, 5, 5, 5, 5, 5, 5}));
      EXPECT_EQ(memCounts, (std::vector<int>{5, 5, 5, 5, 5, 5, 5, 5}));
    }
    // The newest rows stay: the top of the list is this tick's last row.
    EXPECT_EQ(log.Mem().Row(0)[3], level == 0 ? "" : "5");
  }
}

TEST(DataLogView, ALowerMaximumTrimsTheListAtTheNextRow) {
  LogView log({1, 2, 2});
  // 12 summary ticks give 11 processor rows (the first tick skips package 0) and 12 memory rows.
  for (int tick = 0; tick < 12; ++tick) log.Tick();
  ASSERT_EQ(log.Cpu().rowCount(), 11);
  const std::vector<std::string> before = log.Column(log.Cpu(), 0);
  log.Settings(QDir::homePath() + "/", 0, 3);
  log.Tick();
  // Before every cell a row writes, one bottom row goes while the list is too long: the package
  // row writes 11 cells, the memory row 4.
  EXPECT_EQ(log.Cpu().rowCount(), 3);
  // Worked case: processor 11+1 rows, up to 11 trimmed, stops at 3. Memory 12+1−4 = 9, then 9+1−4
  // = 6, then 6+1−4 = 3.
  EXPECT_EQ(log.Mem().rowCount(), 9);
  EXPECT_EQ(log.Cpu().Row(1)[0], before[0]) << "the bottom rows go, the newest stay";
  log.Tick();
  EXPECT_EQ(log.Mem().rowCount(), 6);
  log.Tick();
  EXPECT_EQ(log.Mem().rowCount(), 3);
}

TEST(DataLogView, StopAfterStopsOnTheTickThatReachesTheLimitAndLogsIt) {
  LogView log({1, 2, 1});
  // Stop after 10, checked against elapsed log time. With 3000 ms ticks, 3, 6 and 9 s stay under
  // it, and the fourth tick, at 12 s, reaches it.
  log.Settings(QDir::homePath() + "/", 10, 10000);
  log.view.IntervalBox()->setCurrentIndex(2);  // 3000 ms
  log.view.OnStartStop();
  for (int tick = 1; tick <= 3; ++tick) {
    log.Tick();
    EXPECT_TRUE(log.view.Running()) << tick;
  }
  log.Tick();
  EXPECT_FALSE(log.view.Running());
  EXPECT_EQ(log.view.StartButton()->text(), "Start &Log");
  EXPECT_EQ(log.Mem().rowCount(), 4) << "the fourth tick is still logged";
  // A new start counts from zero again.
  log.view.OnStartStop();
  for (int tick = 1; tick <= 3; ++tick) log.Tick();
  EXPECT_TRUE(log.view.Running());
}

TEST(DataLogView, HeaderClicksSortWithoutRegardToCaseAndTurnTheDirection) {
  LogView log;
  DataLogModel& model = log.Cpu();
  // Two-column rows added straight to the model go in at the top, as logged rows do.
  model.AddRows({{"b", "2"}, {"A", "10"}, {"c", "1"}, {"a", "3"}});
  // Display order is newest first: a c A b.
  CDataLogForm& page = log.view.Page(kCpuLogKind);
  QHeaderView* header = page.List()->horizontalHeader();
  const auto click = [&](int column) {
    QTest::mouseClick(header->viewport(), Qt::LeftButton, {},
                      QPoint(header->sectionViewportPosition(column) + 5, header->height() / 2));
  };
  click(1);
  // Numbers sort as text, so "10" comes before "2".
  EXPECT_EQ(log.Column(model, 1), (std::vector<std::string>{"1", "10", "2", "3"}))
      << "a first click on another column sorts ascending, numbers as text";
  EXPECT_EQ(header->sortIndicatorSection(), 1);
  EXPECT_EQ(header->sortIndicatorOrder(), Qt::AscendingOrder);
  click(1);
  EXPECT_EQ(log.Column(model, 1), (std::vector<std::string>{"3", "2", "10", "1"}));
  EXPECT_EQ(header->sortIndicatorOrder(), Qt::DescendingOrder);
  click(0);
  // "a" and "A" compare equal. They keep their earlier relative order, "a" above "A", when sorted
  // descending by column 0.
  EXPECT_EQ(log.Column(model, 0), (std::vector<std::string>{"c", "b", "a", "A"}))
      << "another column keeps the direction; equal texts keep their order";
  EXPECT_EQ(header->sortIndicatorSection(), 0);
  EXPECT_EQ(header->sortIndicatorOrder(), Qt::DescendingOrder);

  LogView fresh;
  // A page starts as if sorted ascending by time, so a first click on column 0 turns it
  // descending.
  fresh.view.Page(kMemLogKind).SortByColumn(0);
  EXPECT_FALSE(fresh.view.Page(kMemLogKind).SortAscending())
      << "a page starts as if sorted ascending by time";
}

TEST(DataLogView, SavingASortedLogWritesItFromTheBottomRowUp) {
  LogView log;
  QTemporaryDir folder;
  log.view.localTime = [] { return LocalTime{2026, 1, 1, 12, 0, 0}; };
  log.Settings(folder.path() + "/", 0, 10000);
  for (int tick = 0; tick < 3; ++tick) log.Tick();
  CDataLogForm& page = log.view.Page(kCpuLogKind);
  // Two clicks on the package column sort it ascending and then descending.
  page.SortByColumn(1);
  page.SortByColumn(1);
  ASSERT_EQ(log.Column(log.Cpu(), 1), (std::vector<std::string>{"1", "1", "1", "0", "0"}));
  // Rows logged after sorting still go in at the top.
  log.Tick();
  // The save goes from the bottom row up: 0 0 1 1 1 of the sorted rows, then the tick's 0 and 1
  // that went in on top.
  log.view.OnSaveCsv();
  std::ifstream file(folder.path().toStdString() + "/20260101_120000_CLY-CPU.csv",
                     std::ios::binary);
  std::vector<std::string> packages;
  std::string line;
  // The first line is the header. In each data line, index 16 is the package column, after the
  // 15-character stamp and its comma.
  std::getline(file, line);
  while (std::getline(file, line)) packages.push_back(line.substr(16, 1));
  EXPECT_EQ(packages, (std::vector<std::string>{"0", "0", "1", "1", "1", "0", "1"}));
}

TEST(DataLogView, ColumnsShareTheWidthEquallyUnlessTheyNeedMore) {
  struct Case {
    int width;
    std::vector<int> needs;
    std::vector<int> widths;
  };
  // Worked case for 700: the share is 100. Columns needing 100 and 110 keep their need, and the
  // other 490 split five ways gives 98 each. For 1256: 120 is kept, and 1136/12 is rounded down to
  // 94.
  const Case cases[] = {
      {700, {50, 60, 70, 80, 90, 100, 110}, {98, 98, 98, 98, 98, 100, 110}},
      {1256,
       {120, 60, 60, 60, 60, 60, 60, 60, 60, 60, 60, 60, 60},
       {120, 94, 94, 94, 94, 94, 94, 94, 94, 94, 94, 94, 94}},
      // Settling one column can push another over the shrinking share.
      {300, {200, 90, 10}, {200, 90, 10}},
      {300, {200, 40, 10}, {200, 50, 50}},
      // Too narrow for what the columns need: they keep it, and the list scrolls.
      {100, {80, 80}, {80, 80}},
  };
  for (const Case& c : cases) EXPECT_EQ(ShareWidth(c.width, c.needs), c.widths) << c.width;
}

TEST(DataLogView, FittingSharesTheVisibleWidthAndEveryTextFits) {
  LogView log;
  log.view.resize(1280, 700);
  log.view.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&log.view));
  log.view.LevelBox()->setCurrentIndex(1);
  for (int tick = 0; tick < 20; ++tick) log.Tick();
  for (const int kind : {kMemLogKind, kCpuLogKind}) {
    SCOPED_TRACE(kind);
    CDataLogForm& page = log.view.Page(kind);
    log.view.Tabs()->setCurrentIndex(kind);
    QTableView* list = page.List();
    QHeaderView* header = list->horizontalHeader();
    const int columns = page.Model().columnCount();
    // Every column is squeezed to 17 px first, so the fit has to widen each one from too narrow.
    for (int c = 0; c < columns; ++c) header->resizeSection(c, 17);
    log.view.FitAllColumns();
    QApplication::processEvents();
    const int share = list->viewport()->width() / columns;
    int total = 0;
    for (int c = 0; c < columns; ++c) {
      total += header->sectionSize(c);
      for (const QString& word : page.Model().headerData(c, Qt::Horizontal).toString().split(' ')) {
        // Each word of a header name must fit alone, since a name may wrap at its spaces.
        EXPECT_GT(header->sectionSize(c), header->fontMetrics().horizontalAdvance(word)) << c;
      }
    }
    const QString stamp = page.Model().index(0, 0).data().toString();
    EXPECT_GT(header->sectionSize(0), list->fontMetrics().horizontalAdvance(stamp));
    EXPECT_LE(total, list->viewport()->width());
    // The total may fall short of the viewport by less than a pixel per column, from rounding each
    // share down.
    EXPECT_GT(total, list->viewport()->width() - columns);
    EXPECT_FALSE(list->horizontalScrollBar()->isVisible());
    // The memory log's names and stamps fit an equal share.
    if (kind == kMemLogKind) {
      for (int c = 0; c < columns; ++c) EXPECT_EQ(header->sectionSize(c), share) << c;
    }
  }
  // A smaller page fits again, less the vertical scroll bar it needs.
  log.view.resize(1100, 500);
  QApplication::processEvents();
  QTableView* list = log.view.Page(kCpuLogKind).List();
  ASSERT_TRUE(list->verticalScrollBar()->isVisible());
  // The list lays its scroll bars out after the events already queued.
  QTest::qWait(100);
  EXPECT_FALSE(list->horizontalScrollBar()->isVisible());
  // Columns 2 and 3 get the same width, the equal share.
  EXPECT_EQ(list->horizontalHeader()->sectionSize(2), list->horizontalHeader()->sectionSize(3));
}

TEST(DataLogView, ColumnsFitAgainWhenRowsBringTheVerticalScrollBar) {
  LogView log;
  log.view.resize(1100, 500);
  log.view.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&log.view));
  log.view.FitAllColumns();
  QTableView* list = log.view.Page(kCpuLogKind).List();
  QHeaderView* header = list->horizontalHeader();
  const int lastColumn = header->count() - 1;
  // Ticks stop once the vertical bar appears. The assert bounds the loop if it never shows.
  while (!list->verticalScrollBar()->isVisible()) {
    ASSERT_LT(log.Cpu().rowCount(), 100);
    log.Tick();
    QApplication::processEvents();
  }
  // The list lays its scroll bars out after the events already queued.
  QTest::qWait(100);
  EXPECT_FALSE(list->horizontalScrollBar()->isVisible());
  // The last column must end inside the viewport narrowed by the new bar.
  EXPECT_LE(header->sectionViewportPosition(lastColumn) + header->sectionSize(lastColumn),
            list->viewport()->width());
}

TEST(DataLogView, ClearAllLogsTakesTheSortArrowOffTheHeader) {
  LogView log;
  for (int tick = 0; tick < 3; ++tick) log.Tick();
  // Sorted with rows, and sorted while already empty: both arrows go.
  log.view.Page(kCpuLogKind).SortByColumn(4);
  // The memory list is emptied before its sort, to cover sorting a list that is already empty.
  log.view.Page(kMemLogKind).Model().Clear();
  log.view.Page(kMemLogKind).SortByColumn(2);
  for (const int kind : {kCpuLogKind, kMemLogKind}) {
    ASSERT_NE(log.view.Page(kind).List()->horizontalHeader()->sortIndicatorSection(), -1);
  }
  log.view.OnClearAllLogs();
  for (const int kind : {kCpuLogKind, kMemLogKind}) {
    SCOPED_TRACE(kind);
    EXPECT_EQ(log.view.Page(kind).Model().rowCount(), 0);
    EXPECT_EQ(log.view.Page(kind).List()->horizontalHeader()->sortIndicatorSection(), -1);
  }
  // A click after new rows came sorts and shows its arrow again.
  log.Tick();
  log.view.Page(kMemLogKind).SortByColumn(5);
  EXPECT_EQ(log.view.Page(kMemLogKind).List()->horizontalHeader()->sortIndicatorSection(), 5);
}

TEST(DataLogView, TheListModelPassesTheModelTester) {
  LogView log({1, 2, 2});
  // Fatal mode aborts the test at the first inconsistent model signal during the ticks, trims,
  // sorts and clears below.
  QAbstractItemModelTester cpuTester(&log.Cpu(),
                                     QAbstractItemModelTester::FailureReportingMode::Fatal);
  QAbstractItemModelTester memTester(&log.Mem(),
                                     QAbstractItemModelTester::FailureReportingMode::Fatal);
  log.view.LevelBox()->setCurrentIndex(1);
  // A maximum of 7 is below the five processor and nine memory rows of one detailed tick, so rows
  // are trimmed within a tick.
  log.Settings(QDir::homePath() + "/", 0, 7);
  for (int tick = 0; tick < 4; ++tick) log.Tick();
  log.view.Page(kCpuLogKind).List()->selectRow(2);
  log.view.Page(kCpuLogKind).SortByColumn(3);
  log.view.Page(kMemLogKind).SortByColumn(5);
  log.Tick();
  log.view.OnClearAllLogs();
  log.Tick();
  // After clearing, one detailed tick of this one-package server logs five processor rows. The
  // first-tick skip happened before the clear and does not come back.
  EXPECT_EQ(log.Cpu().rowCount(), 5);
}

}  // namespace
}  // namespace calyra
