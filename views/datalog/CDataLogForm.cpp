// One Data Log page's table: plain-text cells, sorting and columns fitted to the width.
#include "views/datalog/CDataLogForm.h"

#include <QHeaderView>
#include <QPainter>
#include <QResizeEvent>
#include <QScrollBar>
#include <QStyle>
#include <QStyledItemDelegate>
#include <QTableView>
#include <QVBoxLayout>
#include <algorithm>

namespace calyra {

namespace {

constexpr int kDetailedLevel = 1;
constexpr int kCellMargin = 3;
constexpr int kGridLine = 1;
// As wide as any time stamp.
constexpr const char* kStampPattern = "00000000_000000";

// Plain text on the row's background: a full list repaints every tick, and the style's item
// painting lays out every cell's text again.
class LogCellDelegate final : public QStyledItemDelegate {
 public:
  using QStyledItemDelegate::QStyledItemDelegate;

  void paint(QPainter* painter, const QStyleOptionViewItem& option,
             const QModelIndex& index) const override {
    const bool selected = (option.state & QStyle::State_Selected) != 0;
    if (selected) painter->fillRect(option.rect, option.palette.brush(QPalette::Highlight));
    const QString text = index.data().toString();
    if (text.isEmpty()) return;
    const QRect area = option.rect.adjusted(kCellMargin, 0, -kCellMargin, 0);
    painter->setPen(option.palette.color(selected ? QPalette::HighlightedText : QPalette::Text));
    const QFontMetrics& metrics = option.fontMetrics;
    const bool fits = metrics.horizontalAdvance(text) <= area.width();
    // Drawing at a base line takes the painter's short path; a rectangle with alignment lays the
    // text out first.
    const QPoint baseLine(area.left(),
                          area.top() + (area.height() - metrics.height()) / 2 + metrics.ascent());
    painter->drawText(baseLine,
                      fits ? text : metrics.elidedText(text, Qt::ElideRight, area.width()));
  }
};

}  // namespace

std::vector<int> ShareWidth(int width, const std::vector<int>& needs) {
  const size_t count = needs.size();
  std::vector<int> widths(count, 0);
  std::vector<bool> settled(count, false);
  int rest = width;
  size_t open = count;
  // Columns that need more than an equal share of what is left take what they need.
  for (bool changed = true; changed && open > 0;) {
    changed = false;
    const int share = rest / static_cast<int>(open);
    for (size_t c = 0; c < count; ++c) {
      if (settled[c] || needs[c] <= share) continue;
      settled[c] = true;
      widths[c] = needs[c];
      rest -= needs[c];
      --open;
      changed = true;
    }
  }
  const int share = open > 0 ? rest / static_cast<int>(open) : 0;
  for (size_t c = 0; c < count; ++c) {
    if (!settled[c]) widths[c] = std::max(share, needs[c]);
  }
  return widths;
}

CDataLogForm::CDataLogForm(int kind, SystemModel& model, QWidget* parent)
    : QWidget(parent),
      model_(kind),
      source_(CreateLogSource(kind, model)),
      list_(new QTableView(this)) {
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addWidget(list_);
  list_->setModel(&model_);
  list_->setSelectionBehavior(QAbstractItemView::SelectRows);
  list_->setSelectionMode(QAbstractItemView::ExtendedSelection);
  list_->setEditTriggers(QAbstractItemView::NoEditTriggers);
  list_->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
  list_->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
  list_->setShowGrid(true);
  list_->setWordWrap(false);
  list_->setAlternatingRowColors(false);
  list_->setItemDelegate(new LogCellDelegate(list_));
  // Every row is one line high, so the list never measures rows.
  QHeaderView* rowsHeader = list_->verticalHeader();
  rowsHeader->hide();
  rowsHeader->setSectionResizeMode(QHeaderView::Fixed);
  rowsHeader->setDefaultSectionSize(list_->fontMetrics().height() + 4);
  QHeaderView* header = list_->horizontalHeader();
  header->setSectionsClickable(true);
  header->setSortIndicatorShown(true);
  header->setSortIndicator(-1, Qt::AscendingOrder);
  // Long column names wrap rather than lose their ends; at the narrowest widths
  // "UNCORE FREQ (MHZ)" takes three lines.
  header->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter |
                              static_cast<Qt::Alignment>(Qt::TextWordWrap));
  header->setMinimumHeight(3 * header->fontMetrics().height() +
                           2 * header->style()->pixelMetric(QStyle::PM_HeaderMargin));
  header->setHighlightSections(false);
  header->setStretchLastSection(false);
  const std::vector<LogColumn>& columns = model_.Columns();
  for (size_t c = 0; c < columns.size(); ++c) {
    header->resizeSection(static_cast<int>(c), columns[c].width);
  }
  connect(header, &QHeaderView::sectionClicked, this, &CDataLogForm::SortByColumn);
  list_->verticalScrollBar()->installEventFilter(this);
}

CDataLogForm::~CDataLogForm() = default;

void CDataLogForm::LogPackage(uint32_t package, const std::string& stamp) {
  source_->Log(package, stamp, level_ == kDetailedLevel, pending_);
}

void CDataLogForm::CommitRows() {
  model_.AddRows(std::move(pending_));
  pending_.clear();
}

void CDataLogForm::SortByColumn(int column) {
  if (column < 0 || column >= model_.columnCount()) return;
  if (column == sortColumn_) ascending_ = !ascending_;
  sortColumn_ = column;
  const Qt::SortOrder order = ascending_ ? Qt::AscendingOrder : Qt::DescendingOrder;
  model_.sort(column, order);
  list_->horizontalHeader()->setSortIndicator(column, order);
}

void CDataLogForm::Clear() {
  model_.Clear();
  list_->horizontalHeader()->setSortIndicator(-1, Qt::AscendingOrder);
}

void CDataLogForm::FitAllColumns() {
  const int columns = model_.columnCount();
  // The list lays out its scroll bars later, so whether it needs the vertical one is worked out
  // from its rows rather than read from the bar.
  const QSize room = list_->maximumViewportSize();
  const bool scrolls = list_->verticalHeader()->length() > room.height();
  const int scrollBar = scrolls ? list_->style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr,
                                                              list_->verticalScrollBar())
                                : 0;
  const int width = room.width() - scrollBar;
  if (columns <= 0 || width / columns <= 0) return;
  const std::vector<int> widths = ShareWidth(width, ColumnNeeds());
  for (int c = 0; c < columns; ++c) {
    list_->horizontalHeader()->resizeSection(c, widths[static_cast<size_t>(c)]);
  }
}

std::vector<int> CDataLogForm::ColumnNeeds() const {
  const QHeaderView* header = list_->horizontalHeader();
  const QFontMetrics headerFont = header->fontMetrics();
  const QStyle* style = header->style();
  // The header's margins on both sides and room for the sort arrow.
  const int headerPadding = 2 * style->pixelMetric(QStyle::PM_HeaderMargin, nullptr, header) +
                            style->pixelMetric(QStyle::PM_HeaderMarkSize, nullptr, header);
  std::vector<int> needs;
  for (const LogColumn& column : model_.Columns()) {
    int widest = 0;
    for (const QString& word : QString::fromLatin1(column.text).split(' ')) {
      widest = std::max(widest, headerFont.horizontalAdvance(word));
    }
    needs.push_back(widest + headerPadding);
  }
  // Every row starts with its time stamp, the widest text of the list.
  needs[0] = std::max(needs[0], list_->fontMetrics().horizontalAdvance(kStampPattern) +
                                    2 * kCellMargin + kGridLine);
  return needs;
}

void CDataLogForm::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  FitAllColumns();
}

bool CDataLogForm::eventFilter(QObject* watched, QEvent* event) {
  if (watched == list_->verticalScrollBar() &&
      (event->type() == QEvent::Show || event->type() == QEvent::Hide)) {
    FitAllColumns();
  }
  return QWidget::eventFilter(watched, event);
}

}  // namespace calyra
