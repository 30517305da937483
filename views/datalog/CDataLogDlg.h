// The Data Log tab, its log settings and the settings dialog.
#pragma once

#include <QString>
#include <QTimer>
#include <QWidget>
#include <array>
#include <cstdint>
#include <functional>

#include "orchestration/LocalTime.h"

class QAction;
class QComboBox;
class QMenu;
class QPushButton;
class QTabWidget;
class QToolButton;

namespace calyra {

class CDataLogForm;
class Prompt;
class SystemModel;

// The three values the log settings dialog edits for the Data Log.
struct DataLogSettings {
  QString logPath;    // a plain prefix of the saved files' names
  int stopAfter = 0;  // seconds; 0 logs until stopped
  int maxRecords = 0;
};

// Runs the log settings dialog on `settings`: true on OK with the edited values in place.
using EditLogSettings = std::function<bool(DataLogSettings& settings)>;

// The Data Log tab: at the chosen interval it logs every package into the processor log ("CPU")
// and the memory log ("MEM"), newest rows at the top and at most the maximum records in each,
// and saves both as CSV, text or HTML. It samples with records of its own and starts stopped.
class CDataLogDlg final : public QWidget {
  Q_OBJECT

 public:
  static constexpr int kDefaultMaxRecords = 10000;
  static constexpr int kPrimeStepMs = 200;

  CDataLogDlg(SystemModel& model, Prompt& prompt, QWidget* parent = nullptr);
  ~CDataLogDlg() override;

  // The main window opens its log settings dialog through this ("Log Settings...").
  EditLogSettings editLogSettings;
  // Where the rows' and the files' time stamps come from; tests give their own.
  LocalClock localTime = CurrentLocalTime;

  // Both pages' columns share the list's width; the main window calls it once it is laid out.
  void FitAllColumns();
  // Runs the priming samples that are still waiting on their timer.
  void CompletePriming();

  void OnStartStop();
  void OnTimer();
  void OnIntervalChanged(int index);
  void OnLevelChanged(int index);
  void OnClearAllLogs();
  void OnLogSettings();
  void OnSaveCsv();
  void OnSaveText();
  void OnSaveHtml();

  bool Running() const { return running_; }
  int IntervalMs() const;
  const QTimer& Timer() const { return timer_; }
  DataLogSettings Settings() const;
  CDataLogForm& Page(int kind) const { return *pages_[static_cast<size_t>(kind)]; }
  QTabWidget* Tabs() const { return tabs_; }
  QComboBox* IntervalBox() const { return intervalBox_; }
  QComboBox* LevelBox() const { return levelBox_; }
  QToolButton* LogButton() const { return logButton_; }
  QMenu* LogMenu() const { return logMenu_; }
  QPushButton* StartButton() const { return startButton_; }

 private:
  enum class SaveFormat { kCsv, kText, kHtml };

  void BuildOptions();
  void BuildPages(SystemModel& model);
  void PrimeStep();
  void Save(SaveFormat format);

  Prompt& prompt_;
  uint32_t packageCount_;
  int intervalIndex_;
  int levelIndex_ = 0;
  bool running_ = true;
  double elapsedMs_ = 0.0;
  QString logPath_;
  int stopAfter_ = 0;
  int maxRecords_ = kDefaultMaxRecords;
  QTimer timer_;
  QTimer primeTimer_;
  uint32_t primeStep_ = 0;
  std::array<CDataLogForm*, 2> pages_{};
  QTabWidget* tabs_ = nullptr;
  QComboBox* intervalBox_ = nullptr;
  QComboBox* levelBox_ = nullptr;
  QToolButton* logButton_ = nullptr;
  QMenu* logMenu_ = nullptr;
  QPushButton* startButton_ = nullptr;
};

}  // namespace calyra
