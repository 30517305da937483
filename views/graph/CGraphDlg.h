// The Graph tab: one chart page per package, sampled on the view's own timer.
#pragma once

#include <QTimer>
#include <QWidget>
#include <cstdint>
#include <vector>

class QCheckBox;
class QComboBox;
class QPushButton;
class QTabWidget;

namespace calyra {

class CGraphForm;
class SystemModel;

// The Graph tab: one chart page per package on bottom tabs "SKT %d", six series each, sampled
// on the view's own timer. It starts stopped; its Start/Stop button runs it.
class CGraphDlg final : public QWidget {
  Q_OBJECT

 public:
  explicit CGraphDlg(SystemModel& model, QWidget* parent = nullptr);

  // Start or stop graphing, as the Start/Stop button does.
  void OnStartStop();
  // One timer tick: every page samples and appends, visible or not.
  void OnTimer();
  // Reset All Data on every page.
  void OnResetAllData();

  bool Running() const { return running_; }
  bool Priming() const { return nextPrimeStep_ < primeSteps_; }
  const QTimer& Timer() const { return timer_; }
  CGraphForm* Page(int index) const { return pages_[static_cast<size_t>(index)]; }
  int PageCount() const { return static_cast<int>(pages_.size()); }
  QTabWidget* Tabs() const { return tabs_; }
  QPushButton* StartStopButton() const { return startStop_; }
  QPushButton* ViewButton() const { return viewButton_; }
  QComboBox* IntervalList() const { return intervals_; }
  QCheckBox* LabelsBox() const { return labels_; }
  QCheckBox* MarkersBox() const { return markers_; }

 private:
  QWidget* BuildOptions();
  void OnIntervalChanged(int index);
  void OnLabelsClicked();
  void OnMarkersClicked();
  void PrimeStep();
  int IntervalMs() const;

  QTimer timer_;
  QTimer primeTimer_;
  bool running_ = true;
  int primeSteps_ = 0;
  int nextPrimeStep_ = 0;
  std::vector<CGraphForm*> pages_;
  QTabWidget* tabs_ = nullptr;
  QCheckBox* labels_ = nullptr;
  QCheckBox* markers_ = nullptr;
  QComboBox* intervals_ = nullptr;
  QPushButton* viewButton_ = nullptr;
  QPushButton* startStop_ = nullptr;
};

}  // namespace calyra
