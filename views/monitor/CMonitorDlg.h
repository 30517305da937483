// The Monitor tab: the live value grid and the per-core usage bars.
#pragma once

#include <QTimer>
#include <QWidget>
#include <functional>
#include <vector>

#include "views/monitor/MonitorModels.h"
#include "views/monitor/MonitorSampling.h"

class QComboBox;
class QPushButton;
class QTableView;
class QToolButton;
class QTreeView;

namespace calyra {

class SystemModel;

// The Monitor tab: the live grid of every package, thread and DIMM and the per-core usage bars,
// refreshed on its own timer from its own sampling state. It primes its sampling state in timer
// steps after creation and then starts monitoring by itself.
class CMonitorDlg final : public QWidget {
  Q_OBJECT

 public:
  // Wait between two priming samples.
  static constexpr int kPrimingStepMs = 200;

  explicit CMonitorDlg(SystemModel& model, QWidget* parent = nullptr);
  ~CMonitorDlg() override;

  // One timer tick: samples every package, refreshes both grids and redraws them.
  void Refresh();
  // The start/stop button.
  void OnStartStop();
  // The interval list's selection changed.
  void OnIntervalChanged(int index);
  // The View menu.
  void ExpandAll();
  void CollapseAll();
  // Takes the priming samples still due at once rather than on their timer.
  void FinishPriming();

  bool IsRunning() const { return running_; }
  bool IsPriming() const { return priming_; }
  // The interval the timer runs at; 0 when it does not run.
  int TimerIntervalMs() const { return timer_.isActive() ? timer_.interval() : 0; }
  MonitorModel& ValueModel() { return *valueModel_; }
  UsageBarModel& BarModel() { return *barModel_; }
  QTreeView& ValueGrid() { return *valueGrid_; }
  QTableView& BarGrid() { return *barGrid_; }
  QComboBox& IntervalBox() { return *intervalBox_; }
  QPushButton& StartStopButton() { return *startStopButton_; }
  QToolButton& ViewButton() { return *viewButton_; }

 private:
  QWidget* BuildOptions();
  void BuildValueGrid();
  void BuildBarGrid();
  void BuildPrimingSteps();
  void RunPrimingStep();

  MonitorSampling sampling_;
  MonitorModel* valueModel_ = nullptr;
  UsageBarModel* barModel_ = nullptr;
  QTreeView* valueGrid_ = nullptr;
  QTableView* barGrid_ = nullptr;
  QComboBox* intervalBox_ = nullptr;
  QToolButton* viewButton_ = nullptr;
  QPushButton* startStopButton_ = nullptr;
  QTimer timer_;
  QTimer primingTimer_;
  std::vector<std::function<void()>> primingSteps_;
  size_t nextPrimingStep_ = 0;
  bool priming_ = true;
  int intervalIndex_;
  bool running_ = false;
};

}  // namespace calyra
