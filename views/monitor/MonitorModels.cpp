// The Monitor's tree and usage-bar models, their colours, alert marks and bar painting.
#include "views/monitor/MonitorModels.h"

#include <QPainter>
#include <QPixmap>

namespace calyra {
namespace {

// Both alert marks are drawn on a square pixmap of this size.
constexpr int kImageSize = 16;
constexpr QRgb kGroupBackground = qRgb(202, 225, 255);
constexpr QRgb kAlertText = qRgb(255, 0, 0);
constexpr QRgb kAlertHeaderColour = qRgb(128, 128, 128);
constexpr QRgb kAlertColour = qRgb(220, 0, 0);
constexpr QRgb kGridLine = qRgb(192, 192, 192);
constexpr QRgb kBarTrack = qRgb(255, 255, 255);
constexpr QRgb kBarFrame = qRgb(160, 160, 160);

// A round mark with an exclamation point, drawn rather than loaded so that the library needs no
// resources.
QPixmap ExclamationMark(QRgb colour) {
  // The transparent fill leaves only the circle visible around the mark.
  QPixmap picture(kImageSize, kImageSize);
  picture.fill(Qt::transparent);
  QPainter painter(&picture);
  painter.setRenderHint(QPainter::Antialiasing);
  painter.setPen(Qt::NoPen);
  painter.setBrush(QColor(colour));
  // The circle is inset by one pixel on each side so its antialiased edge is not cut off by the
  // pixmap border.
  painter.drawEllipse(QRectF(1, 1, kImageSize - 2, kImageSize - 2));
  painter.setBrush(Qt::white);
  // The stroke and dot span 6.75 to 9.25, which centres them on x = 8, the middle of the 16-pixel
  // square.
  painter.drawRoundedRect(QRectF(6.75, 3.5, 2.5, 6.5), 1, 1);
  painter.drawEllipse(QRectF(6.75, 11, 2.5, 2.5));
  return picture;
}

// A text colour that reads on the bar colour.
QColor TextOn(QRgb bar) { return qGray(bar) < 128 ? QColor(Qt::white) : QColor(Qt::black); }

}  // namespace

// Any id other than the two alert images gives a null icon, which the delegate paints as nothing.
QIcon MonitorImage(int image) {
  switch (image) {
    case kAlertHeaderImage:
      return QIcon(ExclamationMark(kAlertHeaderColour));
    case kAlertImage:
      return QIcon(ExclamationMark(kAlertColour));
    default:
      return {};
  }
}

// The icons and the bold font are built once here, not on every data() call.
MonitorModel::MonitorModel(std::vector<MonitorPackage> packages, QObject* parent)
    : QAbstractItemModel(parent),
      table_(std::move(packages)),
      groupBackground_(QColor(kGroupBackground)),
      redText_(QColor(kAlertText)),
      alertIcon_(MonitorImage(kAlertImage)),
      headerIcon_(MonitorImage(kAlertHeaderImage)) {
  groupFont_.setBold(true);
}

// An index's internal id is the row's position in the table. An invalid index gives -1, which
// IndexOf turns back into the root.
int MonitorModel::RowId(const QModelIndex& index) const {
  return index.isValid() ? static_cast<int>(index.internalId()) : -1;
}

// The row number comes from the table's rowInParent, so the index matches the row's position among
// its siblings.
QModelIndex MonitorModel::IndexOf(int rowId, int column) const {
  if (rowId < 0) return {};
  return createIndex(table_.Row(rowId).rowInParent, column, static_cast<quintptr>(rowId));
}

void MonitorModel::SetExpanded(const QModelIndex& index, bool expanded) {
  if (index.isValid()) table_.SetExpanded(RowId(index), expanded);
}

// Only the columns from frequency to alert are announced, never the label column. Each sibling
// group gets its own dataChanged, because a changed range must lie under one parent. Children of
// collapsed top-level rows are not announced at all.
void MonitorModel::Refresh(MonitorSampling& sampling) {
  table_.Refresh(sampling);
  const std::vector<int>& top = table_.TopLevel();
  if (top.empty()) return;
  emit dataChanged(IndexOf(top.front(), kFrequencyColumn), IndexOf(top.back(), kAlertColumn));
  for (const int id : top) {
    if (table_.Row(id).expanded) AnnounceChildren(id);
  }
}

// This recurses through every level below `rowId`, whether or not those rows are expanded.
void MonitorModel::AnnounceChildren(int rowId) {
  const std::vector<int>& children = table_.Row(rowId).children;
  if (children.empty()) return;
  emit dataChanged(IndexOf(children.front(), kFrequencyColumn),
                   IndexOf(children.back(), kAlertColumn));
  // Rows under a memory buffer are refreshed whether or not the buffer row is expanded.
  for (const int id : children) AnnounceChildren(id);
}

// hasIndex checks `row` and `column` against rowCount and columnCount first, so `siblings[row]`
// stays in range.
QModelIndex MonitorModel::index(int row, int column, const QModelIndex& parent) const {
  if (!hasIndex(row, column, parent)) return {};
  const std::vector<int>& siblings =
      parent.isValid() ? table_.Row(RowId(parent)).children : table_.TopLevel();
  return createIndex(row, column, static_cast<quintptr>(siblings[row]));
}

QModelIndex MonitorModel::parent(const QModelIndex& child) const {
  if (!child.isValid()) return {};
  // A top-level row's parent is negative, so IndexOf returns the invalid root index for it.
  return IndexOf(table_.Row(RowId(child)).parent);
}

int MonitorModel::rowCount(const QModelIndex& parent) const {
  if (!parent.isValid()) return static_cast<int>(table_.TopLevel().size());
  // Only column 0 carries children, as a tree view expects.
  if (parent.column() != 0) return 0;
  return static_cast<int>(table_.Row(RowId(parent)).children.size());
}

int MonitorModel::columnCount(const QModelIndex& /*parent*/) const { return kMonitorColumnCount; }

QVariant MonitorModel::data(const QModelIndex& index, int role) const {
  if (!index.isValid()) return {};
  const MonitorRow& row = table_.Row(RowId(index));
  const MonitorCell& cell = row.cells[index.column()];
  switch (role) {
    case Qt::DisplayRole:
      return cell.text;
    case Qt::ToolTipRole:
      // An empty tool tip is returned as an invalid variant, so no empty tip pops up.
      return cell.toolTip.isEmpty() ? QVariant() : QVariant(cell.toolTip);
    case Qt::FontRole:
      return row.group ? QVariant(groupFont_) : QVariant();
    case Qt::BackgroundRole:
      return row.group ? QVariant(groupBackground_) : QVariant();
    case Qt::ForegroundRole:
      return cell.red ? QVariant(redText_) : QVariant();
    case Qt::DecorationRole:
      // Only the red alert id becomes an icon. kImageRole still gives the raw id for every cell.
      return cell.image == kAlertImage ? QVariant(alertIcon_) : QVariant();
    case kImageRole:
      return cell.image;
    case kTagRole:
      // The row's tag is exposed only through the frequency column.
      return index.column() == kFrequencyColumn ? QVariant(row.tag) : QVariant();
    default:
      return {};
  }
}

QVariant MonitorModel::headerData(int section, Qt::Orientation orientation, int role) const {
  if (orientation != Qt::Horizontal || section < 0 || section >= kMonitorColumnCount) return {};
  // The ALERT column is too narrow for its name: it shows the grey mark and names itself in
  // its tool tip.
  const bool alert = section == kAlertColumn;
  switch (role) {
    case Qt::DisplayRole:
      return alert ? QString() : QString::fromLatin1(kMonitorHeaders[section]);
    case Qt::ToolTipRole:
      return alert ? QVariant(QString::fromLatin1(kMonitorHeaders[section])) : QVariant();
    case Qt::DecorationRole:
      return alert ? QVariant(headerIcon_) : QVariant();
    case kImageRole:
      return alert ? kAlertHeaderImage : kNoImage;
    default:
      return {};
  }
}

Qt::ItemFlags MonitorModel::flags(const QModelIndex& index) const {
  return index.isValid() ? Qt::ItemIsEnabled | Qt::ItemIsSelectable : Qt::NoItemFlags;
}

UsageBarModel::UsageBarModel(const std::vector<MonitorPackage>& packages, QObject* parent)
    : QAbstractTableModel(parent), bars_(packages) {}

void UsageBarModel::Update(const std::vector<PackageMetrics>& metrics) {
  bars_.Update(metrics);
  // Column 0 holds the fixed labels, so only the bar columns are announced.
  if (rowCount() > 0) emit dataChanged(index(0, 1), index(rowCount() - 1, columnCount() - 1));
}

int UsageBarModel::rowCount(const QModelIndex& parent) const {
  return parent.isValid() ? 0 : static_cast<int>(bars_.Rows().size());
}

int UsageBarModel::columnCount(const QModelIndex& parent) const {
  // The columns are the label, AVERAGE, and one per core.
  return parent.isValid() ? 0 : 2 + static_cast<int>(bars_.CoreColumns());
}

const UsageBarCell* UsageBarModel::Cell(const QModelIndex& index) const {
  if (!index.isValid() || index.column() == 0) return nullptr;
  // Cells are shifted by one because column 0 is the label. A cell that is not present yields
  // null, so data() returns nothing and the delegate draws only the grid line.
  const UsageBarCell& cell = bars_.Rows()[index.row()].cells[index.column() - 1];
  return cell.present ? &cell : nullptr;
}

QVariant UsageBarModel::data(const QModelIndex& index, int role) const {
  if (!index.isValid()) return {};
  if (index.column() == 0) {
    return role == Qt::DisplayRole ? QVariant(bars_.Rows()[index.row()].label) : QVariant();
  }
  const UsageBarCell* cell = Cell(index);
  if (cell == nullptr) return {};
  switch (role) {
    case Qt::DisplayRole:
      return cell->text;
    case kPositionRole:
      return cell->position;
    case kColourRole:
      // `colour` is an index into the shared bar palette.
      return QColor(kUsageBarColours[cell->colour]);
    default:
      return {};
  }
}

QVariant UsageBarModel::headerData(int section, Qt::Orientation orientation, int role) const {
  if (orientation != Qt::Horizontal || role != Qt::DisplayRole || section < 0 ||
      section >= columnCount()) {
    return {};
  }
  if (section == 0) return QString();
  if (section == 1) return QStringLiteral("AVERAGE");
  // Core columns are numbered from 0, so section 5 shows "CORE 3".
  return QStringLiteral("CORE %1").arg(section - 2);
}

Qt::ItemFlags UsageBarModel::flags(const QModelIndex& index) const {
  return index.isValid() ? Qt::ItemIsEnabled : Qt::NoItemFlags;
}

void UsageBarDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option,
                             const QModelIndex& index) const {
  const QRect& cell = option.rect;
  const QString text = index.data().toString();
  if (index.column() == 0) {
    painter->setPen(option.palette.color(QPalette::Text));
    DrawText(*painter, cell, text, option.font);
  } else if (const QVariant position = index.data(UsageBarModel::kPositionRole);
             position.isValid()) {
    // The frame stops one pixel higher at the bottom, which keeps it clear of the grid line drawn
    // on the cell's last row.
    const QRect frame = cell.adjusted(kBarMargin, kBarMargin, -kBarMargin, -kBarMargin - 1);
    const QRect track = frame.adjusted(1, 1, -1, -1);
    const QRgb colour = index.data(UsageBarModel::kColourRole).value<QColor>().rgb();
    // The integer percentage is applied in integer arithmetic. With an 80-wide track and position
    // 37 the bar is 80 * 37 / 100 = 29 pixels wide.
    const QRect bar(track.topLeft(), QSize(track.width() * position.toInt() / 100, track.height()));
    painter->fillRect(frame, QColor(kBarFrame));
    painter->fillRect(track, QColor(kBarTrack));
    painter->fillRect(bar, QColor(colour));
    // The text takes the bar's contrast colour once the bar reaches its middle.
    painter->setPen(2 * bar.width() >= track.width() ? TextOn(colour) : QColor(Qt::black));
    DrawText(*painter, track, text, option.font, Qt::AlignHCenter, kBarTextInset);
  }
  // Every cell, including labels and cells without a bar, gets a one-pixel grey line along its
  // bottom row.
  painter->fillRect(QRect(cell.left(), cell.bottom(), cell.width(), 1), QColor(kGridLine));
}

}  // namespace calyra
