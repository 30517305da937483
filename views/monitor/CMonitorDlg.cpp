// The Monitor tab's widgets: value grid, usage bars, options and refresh timer.
#include "views/monitor/CMonitorDlg.h"

#include <QComboBox>
#include <QEvent>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QMenu>
#include <QPainter>
#include <QPushButton>
#include <QScrollBar>
#include <QTableView>
#include <QToolButton>
#include <QTreeView>
#include <QVBoxLayout>
#include <algorithm>
#include <vector>

#include "views/ColumnWidths.h"
#include "views/SamplingIntervals.h"

namespace calyra {
namespace {

constexpr QRgb kGridLine = qRgb(192, 192, 192);
// Wide enough for the 16-pixel alert mark and the item margins.
constexpr int kAlertColumnWidth = 24;
constexpr int kBarRowHeight = 27;
// Room around a label in the tree column.
constexpr int kLabelMargin = 12;
constexpr int kBarLabelMargin = 12;
// Room around a bar's text (cell, frame and text margins) and around a header's text.
constexpr int kBarTextMargin = 22;
constexpr int kBarHeaderMargin = 12;
// Both grids grow alike; the bars no taller than their rows.
constexpr int kValueGridStretch = 1;
constexpr int kBarGridStretch = 1;

const QString kStartText = QStringLiteral("Start &Monitor");
const QString kStopText = QStringLiteral("Stop &Monitor");

// A tree grid with solid horizontal lines between rows; a group row's background also fills its
// branch area.
class GridTreeView final : public QTreeView {
 public:
  using QTreeView::QTreeView;

 protected:
  void drawRow(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override {
    QTreeView::drawRow(painter, option, index);
    const QRect& row = option.rect;
    painter->fillRect(QRect(row.left(), row.bottom(), row.width(), 1), QColor(kGridLine));
  }

  // The view repaints what it shows anyway; working out which rows of a large change are on
  // screen costs more than it saves.
  void dataChanged(const QModelIndex& topLeft, const QModelIndex& bottomRight,
                   const QList<int>& roles) override {
    if (topLeft == bottomRight) {
      QTreeView::dataChanged(topLeft, bottomRight, roles);
      return;
    }
    viewport()->update();
  }

  void drawBranches(QPainter* painter, const QRect& rect, const QModelIndex& index) const override {
    const QVariant background = index.data(Qt::BackgroundRole);
    if (background.isValid()) painter->fillRect(rect, background.value<QBrush>());
    QTreeView::drawBranches(painter, rect, index);
  }
};

// Shares the value grid's width among its columns by their weights whenever the grid changes
// size; no column gets narrower than its header text, and ALERT keeps its fixed width.
class WeightedColumns final : public QObject {
 public:
  // `labelWidth`: what the tree column needs for its widest label.
  WeightedColumns(QTreeView& grid, int labelWidth)
      : QObject(&grid), grid_(grid), labelWidth_(labelWidth) {
    grid.viewport()->installEventFilter(this);
  }

  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() == QEvent::Resize) Apply();
    return QObject::eventFilter(watched, event);
  }

  void Apply() {
    QHeaderView& header = *grid_.header();
    const std::vector<int> weights(kMonitorColumnWeights.begin(),
                                   kMonitorColumnWeights.begin() + kAlertColumn);
    std::vector<int> minimums;
    for (int column = 0; column < kAlertColumn; ++column) {
      minimums.push_back(header.sectionSizeHint(column));
    }
    minimums[kLabelColumn] = std::max(minimums[kLabelColumn], labelWidth_);
    const std::vector<int> widths =
        WeightedWidths(weights, minimums, grid_.viewport()->width() - kAlertColumnWidth);
    for (int column = 0; column < kAlertColumn; ++column) {
      header.resizeSection(column, widths[column]);
    }
  }

 private:
  QTreeView& grid_;
  int labelWidth_;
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
  QHeaderView& header = *grid->header();
  header.setStretchLastSection(false);
  header.setSectionsMovable(false);
  header.setSectionResizeMode(QHeaderView::Interactive);
  header.setSectionResizeMode(kAlertColumn, QHeaderView::Fixed);
  header.resizeSection(kAlertColumn, kAlertColumnWidth);
  new WeightedColumns(*grid, LabelColumnWidth(*grid, valueModel_->Table()));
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

  // The label column fits the widest label; the bars share the rest, each wide enough for
  // "100 %" and its header.
  const QFontMetrics metrics = barGrid_->fontMetrics();
  int labelWidth = 0;
  for (const UsageBarRow& row : barModel_->Bars().Rows()) {
    labelWidth = std::max(labelWidth, metrics.horizontalAdvance(row.label));
  }
  QHeaderView& header = *barGrid_->horizontalHeader();
  const QString widestHeader =
      barModel_->headerData(barModel_->columnCount() - 1, Qt::Horizontal).toString();
  header.setMinimumSectionSize(
      std::max(metrics.horizontalAdvance(QStringLiteral("100 %")) + kBarTextMargin,
               header.fontMetrics().horizontalAdvance(widestHeader) + kBarHeaderMargin));
  header.setSectionResizeMode(QHeaderView::Stretch);
  header.setSectionResizeMode(0, QHeaderView::Fixed);
  header.resizeSection(0, labelWidth + kBarLabelMargin);
  // No taller than its rows: the value grid takes what the bars do not need.
  barGrid_->setMaximumHeight(header.sizeHint().height() + kBarRowHeight * barModel_->rowCount() +
                             2 * barGrid_->frameWidth() +
                             barGrid_->horizontalScrollBar()->sizeHint().height());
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
