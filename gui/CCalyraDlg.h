// The windowed program's main window and the services it works with.
#pragma once

#include <QMainWindow>
#include <QTimer>
#include <atomic>
#include <ctime>
#include <functional>
#include <memory>

#include "gui/ProcessorSwitches.h"
#include "gui/TestWorker.h"
#include "gui/WindowBridge.h"
#include "orchestration/CpuTestRunner.h"
#include "orchestration/NearTdp.h"
#include "orchestration/PmaxTest.h"
#include "orchestration/WindowedTestRunner.h"

class QAction;
class QImage;
class QCheckBox;
class QComboBox;
class QLabel;
class QMenu;
class QProgressBar;
class QPushButton;
class QTabWidget;

namespace calyra {

class ActivityLog;
class CCLYLog;
class CDataLogDlg;
class CGraphDlg;
class CHWInfoDlg;
class CMonitorDlg;
class ProcessTable;
class Prompt;
class SystemModel;
class TestConfiguration;

// What the main window works with; tests stand in their own starter, sleep and clock.
struct MainWindowServices {
  SystemModel& model;
  ProcessTable& processes;
  TestConfiguration& config;
  Prompt& prompt;
  ProcessStarter startProcess = DefaultProcessStarter();
  Sleeper sleep;
  std::function<std::tm()> localTime;
};

// The windowed program's main window: menus, the four tabs, the test controls, the status bar
// with the test clock, the processor switches and the Activity Window. The test sequence runs on
// a worker thread, so the window never waits for a launch, a ramp or a stop.
class CCalyraDlg final : public QMainWindow {
  Q_OBJECT

 public:
  explicit CCalyraDlg(MainWindowServices services, QWidget* parent = nullptr);
  ~CCalyraDlg() override;

  // The picture and the file a snapshot goes to; tests give their own.
  std::function<QImage()> grabSnapshot;
  std::function<QString()> chooseSnapshotFile;

  ProcessorSwitches& Switches() { return switches_; }
  ActivityLog& Log() { return *activityLog_; }
  CCLYLog& ActivityWindow() { return *activityWindow_; }
  QMenu* ToolsMenu() const { return toolsMenu_; }
  QTabWidget* Tabs() const { return tabs_; }
  CHWInfoDlg* Summary() const { return summary_; }
  CMonitorDlg* Monitor() const { return monitor_; }
  CGraphDlg* Graph() const { return graph_; }
  CDataLogDlg* DataLog() const { return dataLog_; }
  QPushButton* StartButton() const { return startButton_; }
  QPushButton* StopButton() const { return stopButton_; }
  QCheckBox* StressCpuBox() const { return stressCpu_; }
  QCheckBox* StressMemoryBox() const { return stressMemory_; }
  QComboBox* CpuTestList() const { return cpuTests_; }
  QComboBox* MemTestList() const { return memTests_; }
  QLabel* StatusPane() const { return statusPane_; }
  QProgressBar* BusyIndicator() const { return busy_; }
  // True once Close has stopped the test and given the machine back.
  bool Closed() const { return closed_; }
  // Jobs of the test sequence not yet finished.
  int PendingTestSteps() const { return worker_.Pending(); }
  // Lets `look` read the test on the test sequence's thread, after the steps posted before it.
  void InspectTest(std::function<void(const WindowedTestRunner&)> look);

  void OnStartTest();
  void OnStopTest();
  void OnTimer();
  void OnClose();
  // Save Snapshot from the menu: the picture waits until the menu has gone from the screen.
  void OnSaveSnapshot();
  // Takes the picture now and asks where to save it.
  void SaveSnapshot();
  void OnToggleTurbo();
  void OnToggleUncoreTurbo();
  void OnToggleNearTdp();
  void OnToggleActivityWindow();
  void OnCpuTestConfiguration();
  void OnMemoryTestConfiguration();
  void OnPmaxTestConfiguration();
  void OnRunTime();
  void OnHelpTopics();
  void OnAbout();
  // Applies the Tools menu's update rules, as before the menu opens.
  void UpdateToolsMenu();

 signals:
  // Turbo or uncore turbo was switched: the Summary rebuilds its table.
  void ProcessorSwitched();

 protected:
  bool event(QEvent* event) override;
  void closeEvent(QCloseEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;

 private:
  void BuildMenus();
  QWidget* BuildTestControls();
  void BuildStatusBar();
  void BuildTabs();
  void SetTestControls(bool running);
  void SetWaitCursor(bool wait);
  // Runs `job` on the test sequence's thread, after everything posted before it.
  void PostTestStep(std::function<void()> job);
  void FinishClose();
  bool SequenceBusy() const;
  // Lines of writes the registers refused: to the Activity Window in red, and in an error box
  // unless the window is closing.
  void ReportRefusedWrites(const std::string& lines, bool showBox);

  MainWindowServices services_;
  TestMachine machine_;
  ProcessorSwitches switches_;
  std::unique_ptr<ActivityLog> activityLog_;
  CCLYLog* activityWindow_ = nullptr;
  WindowBridge bridge_;
  PmaxTest pmax_;
  std::unique_ptr<WindowedTestRunner> runner_;
  TestWorker worker_;
  QTimer testTimer_;

  QTabWidget* tabs_ = nullptr;
  CHWInfoDlg* summary_ = nullptr;
  CMonitorDlg* monitor_ = nullptr;
  CGraphDlg* graph_ = nullptr;
  CDataLogDlg* dataLog_ = nullptr;
  QCheckBox* stressCpu_ = nullptr;
  QCheckBox* stressMemory_ = nullptr;
  QComboBox* cpuTests_ = nullptr;
  QComboBox* memTests_ = nullptr;
  QPushButton* startButton_ = nullptr;
  QPushButton* stopButton_ = nullptr;
  QLabel* statusPane_ = nullptr;
  QProgressBar* busy_ = nullptr;
  QMenu* editMenu_ = nullptr;
  QMenu* toolsMenu_ = nullptr;
  QAction* activityAction_ = nullptr;
  QAction* turboAction_ = nullptr;
  QAction* uncoreAction_ = nullptr;
  QAction* nearTdpAction_ = nullptr;
  // Set by Stop and Close, so that a near-TDP ramp in progress ends at its next step.
  std::atomic<bool> stopRequested_{false};
  bool testRunning_ = false;
  bool waitCursor_ = false;
  bool closing_ = false;
  bool closed_ = false;
};

}  // namespace calyra
