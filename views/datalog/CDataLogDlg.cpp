// The Data Log tab's widgets: options, coloured page tabs, logging timer and saving.
#include "views/datalog/CDataLogDlg.h"

#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QPainter>
#include <QPushButton>
#include <QStyleOptionTab>
#include <QTabBar>
#include <QTabWidget>
#include <QToolButton>
#include <QVBoxLayout>
#include <string>

#include "orchestration/SystemModel.h"
#include "views/SamplingIntervals.h"
#include "views/datalog/CDataLogForm.h"
#include "views/export/CHtmlLogger.h"
#include "views/export/DelimitedLog.h"

namespace calyra {

namespace {

// The start button's two captions; OnStartStop swaps them as logging is turned on and off, and '&'
// makes L the shortcut in both.
constexpr const char* kStartText = "Start &Log";
constexpr const char* kStopText = "Stop &Log";
// Converts elapsedMs_ into seconds so OnTimer can compare it with stopAfter_, which is in seconds.
constexpr double kMsPerSecond = 1000.0;

// One page of the Data Log: `kind` is also its slot in pages_, and `marking` is stored as the
// tab's data for MarkedTabBar to paint with.
struct PageTab {
  int kind;
  const char* label;
  QColor marking;
};
// The order here is the tab order, so the CPU page is tab 0, the one BuildPages selects.
constexpr std::array<PageTab, 2> kPageTabs = {
    {{kCpuLogKind, "CPU", QColor(0, 174, 239)}, {kMemLogKind, "MEM", QColor(0, 205, 0)}}};

// Bottom tabs, each marked with its page's colour: the selected tab in that colour with white
// text, the others white with black text.
class MarkedTabBar final : public QTabBar {
 public:
  explicit MarkedTabBar(QWidget* parent = nullptr) : QTabBar(parent) {}

 protected:
  // Paints every tab itself and never calls the base painting; the rectangle is shrunk by one
  // pixel so its outline stays inside the tab.
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    for (int i = 0; i < count(); ++i) {
      const QRect area = tabRect(i).adjusted(0, 0, -1, -1);
      if (!area.isValid()) continue;
      const bool selected = i == currentIndex();
      // Reads back the colour AddMarkedTab stored; a tab added any other way has no colour data.
      const QColor marking = tabData(i).value<QColor>();
      painter.fillRect(area, selected ? marking : QColor(Qt::white));
      painter.setPen(marking);
      painter.drawRect(area);
      painter.setPen(selected ? QColor(Qt::white) : QColor(Qt::black));
      painter.drawText(area, Qt::AlignCenter, tabText(i));
    }
  }
};

class MarkedTabs final : public QTabWidget {
 public:
  explicit MarkedTabs(QWidget* parent = nullptr) : QTabWidget(parent) {
    // The custom bar is installed before any tab is added, since QTabWidget only accepts a new tab
    // bar while it has no tabs.
    setTabBar(new MarkedTabBar(this));
    setTabPosition(QTabWidget::South);
    setDocumentMode(true);
    tabBar()->setUsesScrollButtons(true);
    tabBar()->setExpanding(false);
  }

  // Tabs must be added through this so that the bar finds a colour for each one.
  void AddMarkedTab(QWidget* page, const QString& label, const QColor& marking) {
    const int index = addTab(page, label);
    tabBar()->setTabData(index, marking);
    tabBar()->setTabToolTip(index, label);
  }
};

}  // namespace

CDataLogDlg::CDataLogDlg(SystemModel& model, Prompt& prompt, QWidget* parent)
    : QWidget(parent),
      prompt_(prompt),
      packageCount_(model.packageCount()),
      intervalIndex_(kDefaultIntervalIndex),
      logPath_(QDir::homePath() + "/") {
  // BuildOptions creates the vertical layout that BuildPages appends the tabs to, so it must run
  // first.
  BuildOptions();
  BuildPages(model);
  connect(&timer_, &QTimer::timeout, this, &CDataLogDlg::OnTimer);
  // The view is created running and the start/stop action turns it off, so it starts stopped.
  timer_.start(IntervalMs());
  // running_ starts true, so this call flips it to false, stops the timer and shows the start
  // caption.
  OnStartStop();
  // Must follow BuildPages, since pages_ is empty until then.
  for (CDataLogForm* page : pages_) page->SetMaxRecords(maxRecords_);
  primeTimer_.setSingleShot(true);
  connect(&primeTimer_, &QTimer::timeout, this, &CDataLogDlg::PrimeStep);
  // The first priming sample runs at once; the rest follow on primeTimer_.
  PrimeStep();
}

CDataLogDlg::~CDataLogDlg() = default;

void CDataLogDlg::BuildOptions() {
  auto* options = new QGroupBox("Options", this);
  auto* row = new QHBoxLayout(options);
  auto* intervalLabel = new QLabel("Interval (ms):", options);
  intervalLabel->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
  intervalBox_ = new QComboBox(options);
  FillIntervalList(*intervalBox_);
  intervalBox_->setCurrentIndex(intervalIndex_);
  auto* levelLabel = new QLabel("Log Level:", options);
  levelLabel->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
  levelBox_ = new QComboBox(options);
  levelBox_->addItems({"1", "2"});
  levelBox_->setCurrentIndex(levelIndex_);

  logButton_ = new QToolButton(options);
  logButton_->setText("&Log");
  logButton_->setPopupMode(QToolButton::MenuButtonPopup);
  logButton_->setToolButtonStyle(Qt::ToolButtonTextOnly);
  logMenu_ = new QMenu("Datalog Log Menu", logButton_);
  connect(logMenu_->addAction("&Clear All Logs"), &QAction::triggered, this,
          &CDataLogDlg::OnClearAllLogs);
  connect(logMenu_->addAction("Log &Settings..."), &QAction::triggered, this,
          &CDataLogDlg::OnLogSettings);
  logMenu_->addSeparator();
  connect(logMenu_->addAction("Save as CS&V..."), &QAction::triggered, this,
          &CDataLogDlg::OnSaveCsv);
  connect(logMenu_->addAction("Save as Te&xt file..."), &QAction::triggered, this,
          &CDataLogDlg::OnSaveText);
  connect(logMenu_->addAction("Save as &HTML..."), &QAction::triggered, this,
          &CDataLogDlg::OnSaveHtml);
  logButton_->setMenu(logMenu_);
  // Clicking the main part of the button opens the same menu as its arrow.
  connect(logButton_, &QToolButton::clicked, logButton_, &QToolButton::showMenu);

  startButton_ = new QPushButton(kStartText, options);
  row->addWidget(intervalLabel);
  row->addWidget(intervalBox_);
  row->addSpacing(12);
  row->addWidget(levelLabel);
  row->addWidget(levelBox_);
  row->addSpacing(12);
  row->addWidget(logButton_);
  row->addStretch(1);
  row->addWidget(startButton_);

  // The signals are connected only after both boxes have their starting selection, so filling them
  // calls no handler.
  connect(intervalBox_, &QComboBox::currentIndexChanged, this, &CDataLogDlg::OnIntervalChanged);
  connect(levelBox_, &QComboBox::currentIndexChanged, this, &CDataLogDlg::OnLevelChanged);
  connect(startButton_, &QPushButton::clicked, this, &CDataLogDlg::OnStartStop);

  auto* layout = new QVBoxLayout(this);
  layout->addWidget(options);
}

void CDataLogDlg::BuildPages(SystemModel& model) {
  auto* tabs = new MarkedTabs(this);
  tabs_ = tabs;
  for (const PageTab& tab : kPageTabs) {
    auto* page = new CDataLogForm(tab.kind, model, tabs);
    // pages_ has two slots, so each kind must be 0 or 1.
    pages_[static_cast<size_t>(tab.kind)] = page;
    tabs->AddMarkedTab(page, tab.label, tab.marking);
  }
  tabs->setCurrentIndex(0);
  // A stretch of 1 gives the tabs all the height the options row leaves.
  static_cast<QVBoxLayout*>(layout())->addWidget(tabs, 1);
}

int CDataLogDlg::IntervalMs() const {
  // intervalIndex_ must stay within the 15 intervals; OnIntervalChanged ignores the -1 of an
  // emptied list.
  return kSamplingIntervalsMs[static_cast<size_t>(intervalIndex_)];
}

DataLogSettings CDataLogDlg::Settings() const { return {logPath_, stopAfter_, maxRecords_}; }

void CDataLogDlg::FitAllColumns() {
  for (CDataLogForm* page : pages_) page->FitAllColumns();
}

// primeStep_ counts samples, and steps 2p and 2p+1 belong to package p: with two packages, steps 0
// and 1 sample package 0, steps 2 and 3 sample package 1, and after step 3 the count is 4, so the
// timer is not restarted.
void CDataLogDlg::PrimeStep() {
  // Each package is sampled twice, 200 ms apart, without blocking the window in between.
  const uint32_t package = primeStep_ / 2;
  // Nothing to do once every package has had both samples, or when there are no packages.
  if (package >= packageCount_) return;
  for (CDataLogForm* page : pages_) page->Source().Sample(package);
  ++primeStep_;
  if (primeStep_ / 2 < packageCount_) primeTimer_.start(kPrimeStepMs);
}

void CDataLogDlg::CompletePriming() {
  // The waiting step is cancelled so it cannot run after the loop. Each PrimeStep in the loop
  // restarts the timer, so it is stopped again at the end.
  primeTimer_.stop();
  while (primeStep_ / 2 < packageCount_) PrimeStep();
  primeTimer_.stop();
}

void CDataLogDlg::OnStartStop() {
  // Both boxes are read at the moment of the toggle, so a selection made while stopped is picked
  // up here.
  intervalIndex_ = intervalBox_->currentIndex();
  levelIndex_ = levelBox_->currentIndex();
  running_ = !running_;
  timer_.stop();
  if (!running_) {
    startButton_->setText(kStartText);
    return;
  }
  startButton_->setText(kStopText);
  // Each start counts the stop-after time from zero.
  elapsedMs_ = 0.0;
  timer_.start(IntervalMs());
}

void CDataLogDlg::OnIntervalChanged(int index) {
  if (index < 0) return;
  intervalIndex_ = index;
  // While stopped, the new interval is only stored and takes effect at the next start. While
  // running, the timer restarts so that the new interval and the stop-after count both begin now.
  if (!running_) return;
  timer_.stop();
  elapsedMs_ = 0.0;
  timer_.start(IntervalMs());
}

void CDataLogDlg::OnLevelChanged(int index) {
  if (index < 0) return;
  levelIndex_ = index;
  // A page logs detailed rows when its level is 1.
  for (CDataLogForm* page : pages_) page->SetLevel(levelIndex_);
}

void CDataLogDlg::OnTimer() {
  // With 1000 ms ticks and stopAfter_ 3, the third tick brings elapsedMs_ to 3000, and 3000 / 1000
  // >= 3 stops logging. That tick still logs its rows below.
  if (stopAfter_ > 0) {
    elapsedMs_ += IntervalMs();
    if (elapsedMs_ / kMsPerSecond >= stopAfter_) {
      elapsedMs_ = 0.0;
      OnStartStop();
    }
  }
  for (uint32_t p = 0; p < packageCount_; ++p) {
    // A new stamp is taken for each call. Rows collect in each page's pending list until
    // CommitRows.
    for (CDataLogForm* page : pages_) page->LogPackage(p, TimeStamp(localTime()));
  }
  // Each page's table gets all packages' rows of this tick in one step.
  for (CDataLogForm* page : pages_) page->CommitRows();
}

void CDataLogDlg::OnClearAllLogs() {
  for (CDataLogForm* page : pages_) page->Clear();
}

void CDataLogDlg::OnLogSettings() {
  // Without a dialog, or when the dialog is cancelled, the settings stay as they were.
  if (!editLogSettings) return;
  DataLogSettings settings = Settings();
  if (!editLogSettings(settings)) return;
  logPath_ = settings.logPath;
  stopAfter_ = settings.stopAfter;
  maxRecords_ = settings.maxRecords;
  // stopAfter_ takes effect at the next tick. elapsedMs_ is kept, so time already logged still
  // counts.
  for (CDataLogForm* page : pages_) page->SetMaxRecords(maxRecords_);
}

void CDataLogDlg::OnSaveCsv() { Save(SaveFormat::kCsv); }
void CDataLogDlg::OnSaveText() { Save(SaveFormat::kText); }
void CDataLogDlg::OnSaveHtml() { Save(SaveFormat::kHtml); }

void CDataLogDlg::Save(SaveFormat format) {
  // The log path is a plain prefix: a folder without its trailing separator runs into the stamp.
  const std::string base = QFile::encodeName(logPath_).toStdString() + TimeStamp(localTime()) + "_";
  for (CDataLogForm* page : pages_) {
    const int kind = page->Kind();
    const std::string name = base + (kind == kCpuLogKind ? "CLY-CPU" : "CLY-MEM");
    // Each page is taken when its turn comes: rows logged while the first file's message was
    // shown go into the second file.
    const LogTable table = page->Model().Table();
    switch (format) {
      case SaveFormat::kCsv:
        // CSV and text files differ only in their separator.
        SaveDelimited(table, name + ".csv", kCsvSeparator, prompt_);
        break;
      case SaveFormat::kText:
        SaveDelimited(table, name + ".txt", kTextSeparator, prompt_);
        break;
      case SaveFormat::kHtml:
        SaveHtml(table, kind, name + ".html", prompt_);
        break;
    }
  }
}

}  // namespace calyra
