// Benchmark of the Monitor's tick on the largest server, against a QTreeWidget.
// The Monitor's tick on the largest server at the shortest interval: our tree model in a
// QTreeView beside a QTreeWidget filled cell by cell, and the usage bars painted by our delegate
// beside the style's progress-bar primitive. A tick is what the event loop does for one timer
// shot: sample, refresh the models, and paint what changed. Figures are the process's CPU time
// per tick, the median of five runs, so that other work on a shared machine does not count.
// Prints one line per goal.
#include <QApplication>
#include <QHeaderView>
#include <QPainter>
#include <QStyleOptionProgressBar>
#include <QStyledItemDelegate>
#include <QTableView>
#include <QTest>
#include <QTreeView>
#include <QTreeWidget>
#include <QVBoxLayout>
#include <algorithm>
#include <cstdio>
#include <ctime>
#include <functional>
#include <memory>
#include <vector>

#include "BenchSupport.h"
#include "views/monitor/CMonitorDlg.h"

namespace calyra::bench {
namespace {

constexpr QSize kWindowSize{1280, 700};
constexpr double kTickGoalMs = 5.0;
constexpr double kBarsGoalMs = 2.0;
constexpr int kRuns = 5;
constexpr int kTicksPerRun = 40;

// Milliseconds per call of `tick`, each followed by the paint it caused: the median of kRuns
// runs.
double MedianMs(const std::function<void()>& tick) {
  std::vector<double> runs;
  for (int run = 0; run < kRuns; ++run) {
    const double start = ProcessCpuMs();
    for (int i = 0; i < kTicksPerRun; ++i) {
      tick();
      QCoreApplication::processEvents();
    }
    runs.push_back((ProcessCpuMs() - start) / kTicksPerRun);
  }
  return Median(runs);
}

void Report(const char* goal, double ours, double naive, double limit) {
  std::printf("%s: %.2f ms (naive: %.2f ms) %s\n", goal, ours, naive, Verdict(ours <= limit));
}

// Bars drawn with the style's progress-bar primitive, as a grid component would draw them.
class StyleBarDelegate final : public QStyledItemDelegate {
 public:
  using QStyledItemDelegate::QStyledItemDelegate;

  void paint(QPainter* painter, const QStyleOptionViewItem& option,
             const QModelIndex& index) const override {
    const QVariant position = index.data(UsageBarModel::kPositionRole);
    if (!position.isValid()) {
      QStyledItemDelegate::paint(painter, option, index);
      return;
    }
    QStyleOptionProgressBar bar;
    bar.rect = option.rect.adjusted(3, 3, -3, -3);
    bar.minimum = 0;
    bar.maximum = 100;
    bar.progress = position.toInt();
    bar.text = index.data().toString();
    bar.textVisible = true;
    bar.textAlignment = Qt::AlignCenter;
    bar.state = QStyle::State_Enabled | QStyle::State_Horizontal;
    bar.palette = option.palette;
    bar.palette.setColor(QPalette::Highlight,
                         index.data(UsageBarModel::kColourRole).value<QColor>());
    QApplication::style()->drawControl(QStyle::CE_ProgressBar, &bar, painter);
  }
};

QTableView* BarGrid(UsageBarModel& model, QAbstractItemDelegate* delegate, QWidget* parent) {
  auto* grid = new QTableView(parent);
  grid->setModel(&model);
  grid->setItemDelegate(delegate);
  grid->verticalHeader()->hide();
  grid->verticalHeader()->setDefaultSectionSize(27);
  grid->horizontalHeader()->setSectionResizeMode(QHeaderView::Stretch);
  return grid;
}

// The value grid as a QTreeWidget whose cells are set one by one from the same rows.
class NaiveMonitor {
 public:
  NaiveMonitor(SystemModel& model, QWidget& window)
      : sampling_(model), table_(sampling_.Packages()), bars_(sampling_.Packages()) {
    auto* layout = new QVBoxLayout(&window);
    tree_ = new QTreeWidget(&window);
    tree_->setColumnCount(kMonitorColumnCount);
    for (const int id : table_.TopLevel()) {
      table_.SetExpanded(id, true);
      items_.resize(table_.Rows().size());
      items_[id] = new QTreeWidgetItem(tree_);
      AddChildren(id);
    }
    tree_->expandAll();
    layout->addWidget(tree_, 3);
    layout->addWidget(BarGrid(bars_, new UsageBarDelegate(&window), &window), 2);
  }

  void Tick() {
    table_.Refresh(sampling_);
    for (size_t id = 0; id < items_.size(); ++id) {
      for (int column = 0; column < kMonitorColumnCount; ++column) {
        items_[id]->setText(column, table_.Row(static_cast<int>(id)).cells[column].text);
      }
    }
    bars_.Update(sampling_.AllMetrics());
  }

 private:
  void AddChildren(int id) {
    for (const int child : table_.Row(id).children) {
      items_[child] = new QTreeWidgetItem(items_[id]);
      AddChildren(child);
    }
  }

  MonitorSampling sampling_;
  MonitorTable table_;
  UsageBarModel bars_;
  QTreeWidget* tree_ = nullptr;
  std::vector<QTreeWidgetItem*> items_;
};

int Run() {
  BusyServer server;
  if (!server.Started()) {
    std::fprintf(stderr, "the simulated server did not start: %s\n",
                 server.Model().errorText().c_str());
    return 1;
  }
  SystemModel& model = server.Model();
  // Every tick finds a new load, so that every cell changes.
  int ticks = 0;
  auto changeLoad = [&] {
    server.Load().SetRange(0, kLargestServerProcessors,
                           {LoadKind::kInteger, 0.3 + 0.1 * (++ticks % 7), 0.0});
  };

  CMonitorDlg view(model);
  view.resize(kWindowSize);
  view.show();
  if (!QTest::qWaitForWindowExposed(&view)) return 1;
  view.FinishPriming();
  view.OnStartStop();  // the benchmark drives the ticks
  view.OnIntervalChanged(14);
  view.ExpandAll();
  const double tick = MedianMs([&] {
    changeLoad();
    view.Refresh();
  });

  QWidget naiveWindow;
  NaiveMonitor naive(model, naiveWindow);
  naiveWindow.resize(kWindowSize);
  naiveWindow.show();
  if (!QTest::qWaitForWindowExposed(&naiveWindow)) return 1;
  const double naiveTick = MedianMs([&] {
    changeLoad();
    naive.Tick();
  });
  Report("Monitor tick, 4x24x2, every group expanded, sampling and repaint", tick, naiveTick,
         kTickGoalMs);

  // Every bar moves on every tick.
  std::vector<PackageMetrics> metrics;
  for (uint32_t p = 0; p < model.packageCount(); ++p) {
    metrics.emplace_back(model.cpu(p).LogicalProcessorCount());
  }
  auto moveBars = [&] {
    ++ticks;
    for (PackageMetrics& package : metrics) {
      for (size_t t = 0; t < package.threads.size(); ++t) {
        package.threads[t].usage = static_cast<double>((ticks * 7 + t) % 101);
      }
    }
  };
  const double barTick = MedianMs([&] {
    moveBars();
    view.BarModel().Update(metrics);
  });
  UsageBarModel naiveBars(MonitorSampling(model).Packages());
  QTableView* styleBars = BarGrid(naiveBars, new StyleBarDelegate(&naiveBars), nullptr);
  styleBars->resize(view.BarGrid().size());
  styleBars->show();
  if (!QTest::qWaitForWindowExposed(styleBars)) return 1;
  const double naiveBarTick = MedianMs([&] {
    moveBars();
    naiveBars.Update(metrics);
  });
  Report("Monitor usage bars, 8 x 26 cells, update and repaint", barTick, naiveBarTick,
         kBarsGoalMs);
  delete styleBars;
  return 0;
}

}  // namespace
}  // namespace calyra::bench

int main(int argc, char** argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication application(argc, argv);
  return calyra::bench::Run();
}
