// The Monitor tab's widgets: value grid, usage bars, options and refresh timer.
#include "views/monitor/CMonitorDlg.h"

#include <QComboBox>
#include <QEvent>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QScrollBar>
#include <QTableView>
#include <QToolButton>
#include <QTreeView>
#include <QVBoxLayout>
#include <algorithm>
#include <array>
#include <numeric>
#include <vector>

#include "views/ColumnWidths.h"
#include "views/GridTreeView.h"
#include "views/SamplingIntervals.h"
#include "views/WrappingHeader.h"

namespace calyra {
namespace {

// Wide enough for the 16-pixel alert mark and the item margins.
constexpr int kAlertColumnWidth = 24;
constexpr int kBarRowHeight = 27;
// Room around a label in the tree column.
constexpr int kLabelMargin = 12;
constexpr int kBarLabelMargin = 12;
// Room around a value's text in its cell.
constexpr int kValueMargin = 10;
// The bars' text gets smaller in these steps, down to the smallest size still easy to read.
constexpr double kBarFontStep = 0.5;
constexpr double kSmallestBarPoints = 7;
// Both grids grow alike; the bars no taller than their rows.
constexpr int kValueGridStretch = 1;
constexpr int kBarGridStretch = 1;

const QString kStartText = QStringLiteral("Start &Monitor");
const QString kStopText = QStringLiteral("Stop &Monitor");

// The widest text each value column shows, in digits of the grid's font.
constexpr std::array<const char*, kAlertColumn> kWidestValues = {
    "", "0000.0", "0000.0", "100.0", "000", "000", "0.000", "0000.0", "0", "-000.000"};

// Shares the value grid's width among its columns by their weights whenever the grid changes
// size. A column is no narrower than the widest word of its name (the names wrap) and its
// widest value; ALERT keeps its fixed width.
class WeightedColumns final : public QObject {
 public:
  // `labelWidth`: what the tree column needs for its widest label.
  WeightedColumns(QTreeView& grid, WrappingHeader& header, int labelWidth)
      : QObject(&grid), grid_(grid), header_(header), labelWidth_(labelWidth) {
    grid.viewport()->installEventFilter(this);
  }

  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() == QEvent::Resize) Apply();
    return QObject::eventFilter(watched, event);
  }

  void Apply() {
    const std::vector<int> weights(kMonitorColumnWeights.begin(),
                                   kMonitorColumnWeights.begin() + kAlertColumn);
    // Group rows show their values in bold.
    QFont bold = grid_.font();
    bold.setBold(true);
    const QFontMetrics values(bold);
    std::vector<int> minimums;
    for (int column = 0; column < kAlertColumn; ++column) {
      minimums.push_back(std::max(header_.WordWidth(column, header_.fontMetrics()),
                                  values.horizontalAdvance(kWidestValues[column]) + kValueMargin));
    }
    minimums[kLabelColumn] = std::max(minimums[kLabelColumn], labelWidth_);
    const std::vector<int> widths =
        WeightedWidths(weights, minimums, grid_.viewport()->width() - kAlertColumnWidth);
    for (int column = 0; column < kAlertColumn; ++column) {
      header_.resizeSection(column, widths[column]);
    }
  }

 private:
  QTreeView& grid_;
  WrappingHeader& header_;
  int labelWidth_;
};

// Shares the usage-bar grid's width: the label column fits the widest label, the bars share the
// rest alike, each wide enough for "100 %" and the widest word of its header (the headers wrap).
// When the bars do not fit, the grid's text gets smaller, down to a size still easy to read;
// below that the grid scrolls. The grid is never taller than its rows, so no empty strip shows
// under them.
class BarColumns final : public QObject {
 public:
  BarColumns(QTableView& grid, WrappingHeader& header, const UsageBars& bars)
      : QObject(&grid), grid_(grid), header_(header), bars_(bars), font_(grid.font()) {
    grid.viewport()->installEventFilter(this);
  }

  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() == QEvent::Resize) Apply();
    return QObject::eventFilter(watched, event);
  }

  void Apply() {
    const int available = grid_.viewport()->width();
    QFont font = font_;
    std::vector<int> needs = Needs(font);
    for (double points = font_.pointSizeF() - kBarFontStep;
         Sum(needs) > available && points >= kSmallestBarPoints; points -= kBarFontStep) {
      font.setPointSizeF(points);
      needs = Needs(font);
    }
    std::vector<int> weights(needs.size(), 1);
    weights[0] = 0;  // the labels take what they need, no more
    const std::vector<int> widths = WeightedWidths(weights, needs, available);
    for (size_t column = 0; column < widths.size(); ++column) {
      header_.resizeSection(static_cast<int>(column), widths[column]);
    }
    if (grid_.font() != font) grid_.setFont(font);
    const int scrollBar =
        Sum(needs) > available ? grid_.horizontalScrollBar()->sizeHint().height() : 0;
    grid_.setMaximumHeight(header_.sizeHint().height() +
                           grid_.verticalHeader()->defaultSectionSize() *
                               grid_.model()->rowCount() +
                           2 * grid_.frameWidth() + scrollBar);
  }

 private:
  static int Sum(const std::vector<int>& widths) {
    return std::accumulate(widths.begin(), widths.end(), 0);
  }

  std::vector<int> Needs(const QFont& font) const {
    const QFontMetrics metrics(font);
    int label = 0;
    for (const UsageBarRow& row : bars_.Rows()) {
      label = std::max(label, metrics.horizontalAdvance(row.label));
    }
    std::vector<int> needs = {label + kBarLabelMargin};
    // One pixel more than the text: the text's width is not a whole number of pixels.
    const int bar =
        metrics.horizontalAdvance(QStringLiteral("100 %")) + UsageBarDelegate::kTextRoom + 1;
    for (int column = 1; column < grid_.model()->columnCount(); ++column) {
      needs.push_back(std::max(bar, header_.WordWidth(column, metrics)));
    }
    return needs;
  }

  QTableView& grid_;
  WrappingHeader& header_;
  const UsageBars& bars_;
  // The grid's own text size, taken whenever the bars fit in it.
  QFont font_;
};

// The width the tree column needs for the widest label at its depth.
int LabelColumnWidth(const QTreeView& grid, const MonitorTable& table) {
  QFont bold = grid.font();
  bold.setBold(true);
  const QFontMetrics plain(grid.font());
  const QFontMetrics strong(bold);
  int widest = 0;
  for (const MonitorRow& row : table.Rows()) {
    int depth = 1;
    for (int parent = row.parent; parent >= 0; parent = table.Row(parent).parent) ++depth;
    const int text = (row.group ? strong : plain).horizontalAdvance(row.Label());
    widest = std::max(widest, depth * grid.indentation() + text + kLabelMargin);
  }
  return widest;
}

}  // namespace

CMonitorDlg::CMonitorDlg(SystemModel& model, QWidget* parent)
    : QWidget(parent), sampling_(model), intervalIndex_(kDefaultIntervalIndex) {
  setObjectName(QStringLiteral("CMonitorDlg"));
  valueModel_ = new MonitorModel(sampling_.Packages(), this);
  barModel_ = new UsageBarModel(sampling_.Packages(), this);

  auto* layout = new QVBoxLayout(this);
  layout->addWidget(BuildOptions());
  BuildValueGrid();
  BuildBarGrid();
  layout->addWidget(valueGrid_, kValueGridStretch);
  layout->addWidget(barGrid_, kBarGridStretch);

  connect(&timer_, &QTimer::timeout, this, &CMonitorDlg::Refresh);
  primingTimer_.setSingleShot(true);
  connect(&primingTimer_, &QTimer::timeout, this, &CMonitorDlg::RunPrimingStep);
  BuildPrimingSteps();
  startStopButton_->setEnabled(false);
  primingTimer_.start(0);
}

CMonitorDlg::~CMonitorDlg() = default;

QWidget* CMonitorDlg::BuildOptions() {
  auto* options = new QGroupBox(QStringLiteral("Options"), this);
  auto* row = new QHBoxLayout(options);
  auto* label = new QLabel(QStringLiteral("Interval (ms):"), options);
  label->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
  intervalBox_ = new QComboBox(options);
  FillIntervalList(*intervalBox_);
  intervalBox_->setCurrentIndex(intervalIndex_);
  label->setBuddy(intervalBox_);
  connect(intervalBox_, &QComboBox::currentIndexChanged, this, &CMonitorDlg::OnIntervalChanged);

  viewButton_ = new QToolButton(options);
  viewButton_->setText(QStringLiteral("&View"));
  viewButton_->setPopupMode(QToolButton::MenuButtonPopup);
  viewButton_->setToolButtonStyle(Qt::ToolButtonTextOnly);
  auto* menu = new QMenu(QStringLiteral("Monitor View Menu"), viewButton_);
  menu->addAction(QStringLiteral("&Expand All"), this, &CMonitorDlg::ExpandAll);
  menu->addAction(QStringLiteral("&Collapse All"), this, &CMonitorDlg::CollapseAll);
  viewButton_->setMenu(menu);
  // Either part of the split button opens the menu: the button has no command of its own.
  connect(viewButton_, &QToolButton::clicked, viewButton_, &QToolButton::showMenu);

  startStopButton_ = new QPushButton(kStartText, options);
  connect(startStopButton_, &QPushButton::clicked, this, &CMonitorDlg::OnStartStop);

  row->addWidget(label);
  row->addWidget(intervalBox_);
  row->addSpacing(label->fontMetrics().averageCharWidth() * 4);
  row->addWidget(viewButton_);
  row->addStretch(1);
  row->addWidget(startStopButton_);
  return options;
}

void CMonitorDlg::BuildValueGrid() {
  auto* grid = new GridTreeView(this);
  valueGrid_ = grid;
  grid->setObjectName(QStringLiteral("MonitorValueGrid"));
  grid->setModel(valueModel_);
  grid->setItemDelegate(new GridCellDelegate(grid));
  // One row height for every row keeps a refresh of hundreds of rows cheap.
  grid->setUniformRowHeights(true);
  grid->setEditTriggers(QAbstractItemView::NoEditTriggers);
  grid->setSelectionMode(QAbstractItemView::SingleSelection);
  grid->setAllColumnsShowFocus(true);
  grid->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
  auto* header = new WrappingHeader(grid);
  grid->setHeader(header);
  header->setStretchLastSection(false);
  header->setSectionsMovable(false);
  header->setSectionResizeMode(QHeaderView::Interactive);
  header->setSectionResizeMode(kAlertColumn, QHeaderView::Fixed);
  header->resizeSection(kAlertColumn, kAlertColumnWidth);
  new WeightedColumns(*grid, *header, LabelColumnWidth(*grid, valueModel_->Table()));
  connect(grid, &QTreeView::expanded, this,
          [this](const QModelIndex& index) { valueModel_->SetExpanded(index, true); });
  connect(grid, &QTreeView::collapsed, this,
          [this](const QModelIndex& index) { valueModel_->SetExpanded(index, false); });
}

void CMonitorDlg::BuildBarGrid() {
  barGrid_ = new QTableView(this);
  barGrid_->setObjectName(QStringLiteral("MonitorUsageBars"));
  barGrid_->setModel(barModel_);
  barGrid_->setItemDelegate(new UsageBarDelegate(barGrid_));
  barGrid_->setEditTriggers(QAbstractItemView::NoEditTriggers);
  barGrid_->setSelectionMode(QAbstractItemView::NoSelection);
  barGrid_->setShowGrid(false);
  barGrid_->setWordWrap(false);
  barGrid_->verticalHeader()->hide();
  barGrid_->verticalHeader()->setMinimumSectionSize(kBarRowHeight);
  barGrid_->verticalHeader()->setDefaultSectionSize(kBarRowHeight);
  barGrid_->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);

  auto* header = new WrappingHeader(barGrid_);
  barGrid_->setHorizontalHeader(header);
  header->setSectionResizeMode(QHeaderView::Fixed);
  (new BarColumns(*barGrid_, *header, barModel_->Bars()))->Apply();
}

void CMonitorDlg::BuildPrimingSteps() {
  // Every delta-based value needs a previous reading before the first tick: two package
  // samples and two memory samples per package, 200 ms apart, package by package.
  for (uint32_t p = 0; p < sampling_.PackageCount(); ++p) {
    auto package = [this, p] { sampling_.SamplePackage(p); };
    auto memory = [this, p] { sampling_.SampleMemory(p); };
    primingSteps_.insert(primingSteps_.end(), {package, package, memory, memory});
  }
}

void CMonitorDlg::RunPrimingStep() {
  if (nextPrimingStep_ < primingSteps_.size()) {
    primingSteps_[nextPrimingStep_++]();
    primingTimer_.start(kPrimingStepMs);
    return;
  }
  if (!priming_) return;
  priming_ = false;
  startStopButton_->setEnabled(true);
  if (!running_) OnStartStop();
}

void CMonitorDlg::FinishPriming() {
  primingTimer_.stop();
  while (nextPrimingStep_ < primingSteps_.size()) primingSteps_[nextPrimingStep_++]();
  RunPrimingStep();
}

void CMonitorDlg::Refresh() {
  valueModel_->Refresh(sampling_);
  barModel_->Update(sampling_.AllMetrics());
}

void CMonitorDlg::OnStartStop() {
  if (intervalBox_->currentIndex() >= 0) intervalIndex_ = intervalBox_->currentIndex();
  running_ = !running_;
  if (!running_) {
    startStopButton_->setText(kStartText);
    timer_.stop();
    return;
  }
  startStopButton_->setText(kStopText);
  timer_.start(kSamplingIntervalsMs[intervalIndex_]);
}

void CMonitorDlg::OnIntervalChanged(int index) {
  if (index < 0 || index >= static_cast<int>(kSamplingIntervalsMs.size())) return;
  intervalIndex_ = index;
  if (running_) timer_.start(kSamplingIntervalsMs[intervalIndex_]);
}

void CMonitorDlg::ExpandAll() {
  for (int row = 0; row < valueModel_->rowCount(); ++row) {
    valueGrid_->expand(valueModel_->index(row, 0));
  }
}

void CMonitorDlg::CollapseAll() {
  for (int row = 0; row < valueModel_->rowCount(); ++row) {
    valueGrid_->collapse(valueModel_->index(row, 0));
  }
}

}  // namespace calyra
