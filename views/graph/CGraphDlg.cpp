// The Graph tab's widgets: options, package tabs in their colours, the sampling timer.
#include "views/graph/CGraphDlg.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QStyleOptionTab>
#include <QStylePainter>
#include <QTabBar>
#include <QTabWidget>
#include <QVBoxLayout>

#include "orchestration/SystemModel.h"
#include "orchestration/TextFormat.h"
#include "views/SamplingIntervals.h"
#include "views/graph/CGraphForm.h"
#include "views/graph/GraphSeries.h"

namespace calyra {

namespace {

// Priming: each page samples twice, 200 ms apart, so that its first point measures a real
// interval.
constexpr int kPrimeSamplesPerPage = 2;
constexpr int kPrimeWaitMs = 200;
constexpr int kMarkStripHeight = 3;  // the marking colour under an unselected tab
const QColor kTabBorder(160, 160, 160);

QColor ToColor(const GraphColor& rgb) { return {rgb.red, rgb.green, rgb.blue}; }

// Bottom tabs in their package's colour: the selected tab filled with it and white text, the
// others white with black text over a strip of it.
class GraphTabBar final : public QTabBar {
 public:
  using QTabBar::QTabBar;

 protected:
  // Paints every tab by hand: the fill, a marking strip on unselected tabs, the grey border, then
  // the centred label on top.
  void paintEvent(QPaintEvent* /*event*/) override {
    QStylePainter painter(this);
    for (int i = 0; i < count(); ++i) {
      QStyleOptionTab option;
      initStyleOption(&option, i);
      // Entries 0 and 1 are the unselected fill and text, 2 is the package's marking colour and 3
      // is the selected text.
      const std::array<GraphColor, 4> colors = GraphTabColors(static_cast<uint32_t>(i));
      const bool selected = i == currentIndex();
      // The box is one pixel smaller on the right and bottom, so drawRect's outline, which reaches
      // one pixel past the rect, stays inside the tab.
      const QRect box = option.rect.adjusted(0, 0, -1, -1);
      painter.fillRect(box, ToColor(selected ? colors[2] : colors[0]));
      if (!selected) {
        // The strip fills the box's last rows: a bottom of 20 and a height of 3 give rows 18 to
        // 20, and the border later draws over the last of them.
        painter.fillRect(
            QRect(box.left(), box.bottom() - kMarkStripHeight + 1, box.width(), kMarkStripHeight),
            ToColor(colors[2]));
      }
      painter.setPen(kTabBorder);
      painter.drawRect(box);
      painter.setPen(ToColor(selected ? colors[3] : colors[1]));
      painter.drawText(box, Qt::AlignCenter, option.text);
    }
  }
};

class GraphTabs final : public QTabWidget {
 public:
  explicit GraphTabs(QWidget* parent) : QTabWidget(parent) {
    // The bar is replaced before any tab is added, as QTabWidget requires.
    setTabBar(new GraphTabBar(this));
    setTabPosition(QTabWidget::South);
    setUsesScrollButtons(true);
    setDocumentMode(true);
  }
};

}  // namespace

// The options are built before the pages, and the handlers are called last, because those handlers
// act on both the check boxes and pages_.
CGraphDlg::CGraphDlg(SystemModel& model, QWidget* parent) : QWidget(parent) {
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(BuildOptions());
  tabs_ = new GraphTabs(this);
  // One page and one tab per package, in package order, so tab i and pages_[i] both belong to
  // package i.
  for (uint32_t p = 0; p < model.packageCount(); ++p) {
    auto* page = new CGraphForm(model, p, tabs_);
    pages_.push_back(page);
    const QString label = QString::fromStdString(FormatText("SKT %d", static_cast<int>(p)));
    const int tab = tabs_->addTab(page, label);
    tabs_->setTabToolTip(tab, label);
  }
  layout->addWidget(tabs_, 1);

  connect(&timer_, &QTimer::timeout, this, &CGraphDlg::OnTimer);
  timer_.setTimerType(Qt::PreciseTimer);
  // The running flag starts set, so the timer runs until the start/stop action turns it off.
  timer_.start(IntervalMs());
  // These push the boxes' unchecked state to every page. OnStartStop then flips running_ to false,
  // stops the timer that was just started and labels the button Start Graph.
  OnLabelsClicked();
  OnMarkersClicked();
  OnStartStop();

  // Primed as timer steps, so that the window never waits 200 ms at a time.
  primeSteps_ = kPrimeSamplesPerPage * PageCount();
  connect(&primeTimer_, &QTimer::timeout, this, &CGraphDlg::PrimeStep);
  primeTimer_.setInterval(kPrimeWaitMs);
  // The first step runs at once and the rest every 200 ms. With no pages, Priming is false from
  // the start and the timer never starts.
  PrimeStep();
  if (Priming()) primeTimer_.start();
}

QWidget* CGraphDlg::BuildOptions() {
  auto* options = new QGroupBox(QStringLiteral("Options"), this);
  auto* row = new QHBoxLayout(options);
  auto* boxes = new QVBoxLayout;
  labels_ = new QCheckBox(QStringLiteral("Show Labels"), options);
  markers_ = new QCheckBox(QStringLiteral("Show Markers"), options);
  boxes->addWidget(labels_);
  boxes->addWidget(markers_);
  row->addLayout(boxes);
  row->addSpacing(12);
  auto* intervalLabel = new QLabel(QStringLiteral("Interval (ms):"), options);
  intervalLabel->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
  row->addWidget(intervalLabel);
  intervals_ = new QComboBox(options);
  FillIntervalList(*intervals_);
  row->addWidget(intervals_);
  row->addSpacing(12);
  viewButton_ = new QPushButton(QStringLiteral("&View"), options);
  auto* menu = new QMenu(QStringLiteral("Graph View Menu"), viewButton_);
  menu->addAction(QStringLiteral("&Reset All Data"), this, &CGraphDlg::OnResetAllData);
  viewButton_->setMenu(menu);
  row->addWidget(viewButton_);
  row->addStretch(1);
  startStop_ = new QPushButton(QStringLiteral("Start &Graph"), options);
  row->addWidget(startStop_);

  connect(labels_, &QCheckBox::clicked, this, &CGraphDlg::OnLabelsClicked);
  connect(markers_, &QCheckBox::clicked, this, &CGraphDlg::OnMarkersClicked);
  connect(intervals_, qOverload<int>(&QComboBox::currentIndexChanged), this,
          &CGraphDlg::OnIntervalChanged);
  connect(startStop_, &QPushButton::clicked, this, &CGraphDlg::OnStartStop);
  return options;
}

int CGraphDlg::IntervalMs() const {
  return kSamplingIntervalsMs[static_cast<size_t>(intervals_->currentIndex())];
}

void CGraphDlg::OnStartStop() {
  running_ = !running_;
  // Stopping first and then starting again makes a restart use any interval chosen while the graph
  // was stopped.
  timer_.stop();
  if (running_) {
    startStop_->setText(QStringLiteral("Stop &Graph"));
    timer_.start(IntervalMs());
  } else {
    startStop_->setText(QStringLiteral("Start &Graph"));
  }
}

void CGraphDlg::OnIntervalChanged(int /*index*/) {
  // Starting an active QTimer restarts it with the new interval. A stopped timer is left alone and
  // reads the interval at its next start.
  if (running_) timer_.start(IntervalMs());
}

void CGraphDlg::OnLabelsClicked() {
  for (CGraphForm* page : pages_) page->SetLabelsVisible(labels_->isChecked());
}

void CGraphDlg::OnMarkersClicked() {
  for (CGraphForm* page : pages_) page->SetMarkersVisible(markers_->isChecked());
}

void CGraphDlg::OnTimer() {
  // Hidden pages sample too, so every package's series keeps the same pace; each page redraws only
  // while it is visible.
  for (CGraphForm* page : pages_) page->Tick();
}

void CGraphDlg::OnResetAllData() {
  for (CGraphForm* page : pages_) page->ResetData();
}

void CGraphDlg::PrimeStep() {
  // Each step samples one page without adding a point; the timer stops once every step has run.
  if (!Priming()) {
    primeTimer_.stop();
    return;
  }
  // Integer division maps steps to pages: with two samples per page, step 3 samples page 1.
  pages_[static_cast<size_t>(nextPrimeStep_ / kPrimeSamplesPerPage)]->Series().Sample();
  ++nextPrimeStep_;
  if (!Priming()) primeTimer_.stop();
}

}  // namespace calyra
