// The data log's table model: rows newest first, bounded, sortable without case.
#include "views/datalog/DataLogModel.h"

#include <QString>
#include <algorithm>
#include <cctype>
#include <numeric>

namespace calyra {

namespace {

size_t WrittenCells(const LogRow& row) {
  return static_cast<size_t>(
      std::count_if(row.begin(), row.end(), [](const std::string& cell) { return !cell.empty(); }));
}

// Compares two cell texts letter by letter without regard to case.
int CompareWithoutCase(const std::string& a, const std::string& b) {
  // Compares byte by byte over the shorter length, so a plain prefix sorts first: "Ab" against
  // "abc" matches on the first two letters and returns -1 because it is shorter.
  const size_t length = std::min(a.size(), b.size());
  for (size_t i = 0; i < length; ++i) {
    const int x = std::tolower(static_cast<unsigned char>(a[i]));
    const int y = std::tolower(static_cast<unsigned char>(b[i]));
    if (x != y) return x < y ? -1 : 1;
  }
  return a.size() == b.size() ? 0 : (a.size() < b.size() ? -1 : 1);
}

// Columns past the end of a short row read as a static empty string, so a returned reference stays
// valid and such cells display and sort as blank.
const std::string& Cell(const LogRow& row, int column) {
  static const std::string kEmpty;
  const auto c = static_cast<size_t>(column);
  return c < row.size() ? row[c] : kEmpty;
}

}  // namespace

// The column set is fixed by `kind` when the model is built and never changes afterwards.
DataLogModel::DataLogModel(int kind, QObject* parent)
    : QAbstractTableModel(parent), kind_(kind), columns_(LogColumns(kind)) {}

// The model is a flat table, so any valid parent has no children.
int DataLogModel::rowCount(const QModelIndex& parent) const {
  return parent.isValid() ? 0 : static_cast<int>(rows_.size());
}

int DataLogModel::columnCount(const QModelIndex& parent) const {
  return parent.isValid() ? 0 : static_cast<int>(columns_.size());
}

// Only the display role carries text; cells are turned into a QString as Latin-1.
QVariant DataLogModel::data(const QModelIndex& index, int role) const {
  if (!index.isValid() || role != Qt::DisplayRole) return {};
  return QString::fromLatin1(Cell(Row(index.row()), index.column()));
}

// Vertical headers, other roles and out-of-range sections fall back to the base class.
QVariant DataLogModel::headerData(int section, Qt::Orientation orientation, int role) const {
  if (orientation != Qt::Horizontal || role != Qt::DisplayRole || section < 0 ||
      section >= columnCount()) {
    return QAbstractTableModel::headerData(section, orientation, role);
  }
  return QString::fromLatin1(columns_[static_cast<size_t>(section)].text);
}

Qt::ItemFlags DataLogModel::flags(const QModelIndex& index) const {
  if (!index.isValid()) return Qt::NoItemFlags;
  return Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemNeverHasChildren;
}

// Replays the writes without touching the rows. For each row, the first cell trims once while
// above the maximum and then inserts. Each further non-empty cell trims one more row while the
// count is above the maximum. Example with maximum 3 and 3 rows held: a row with 4 written cells
// makes the count 4, and its 3 further cells trim min(3, 1) = 1, leaving 3.
size_t DataLogModel::CountAfter(const std::vector<LogRow>& rows) const {
  const auto maximum = static_cast<size_t>(std::max(maxRecords_, 0));
  size_t count = rows_.size();
  for (const LogRow& row : rows) {
    // The first cell inserts the row, after trimming once like every other cell.
    if (count > maximum) --count;
    ++count;
    const size_t further = WrittenCells(row) - std::min<size_t>(WrittenCells(row), 1);
    count -= std::min(further, count > maximum ? count - maximum : 0);
  }
  return count;
}

// The caller's rows are consumed, and an empty batch emits no signals.
void DataLogModel::AddRows(std::vector<LogRow>&& rows) {
  if (rows.empty()) return;
  // Rows only ever leave at the bottom and arrive at the top, so the list ends as the first
  // `kept` rows of the new rows (newest first) followed by the old rows.
  const size_t kept = CountAfter(rows);
  const size_t added = std::min(kept, rows.size());
  // How many of the old rows survive. The rest go in one removal block from that index down to the
  // bottom.
  const size_t oldKept = kept - added;
  if (oldKept < rows_.size()) {
    beginRemoveRows(QModelIndex(), static_cast<int>(oldKept), static_cast<int>(rows_.size()) - 1);
    rows_.erase(rows_.begin() + static_cast<std::ptrdiff_t>(oldKept), rows_.end());
    endRemoveRows();
  }
  // Trimming can leave none of the new rows, for example when the maximum is 0 and one row writes
  // three cells; then only the removal is signalled.
  if (added == 0) return;
  beginInsertRows(QModelIndex(), 0, static_cast<int>(added) - 1);
  // Takes the last `added` rows in written order and pushes each to the front, so the
  // latest-written row ends on top. New rows A, B, C with added = 2 give C, B.
  for (auto row = rows.end() - static_cast<std::ptrdiff_t>(added); row != rows.end(); ++row) {
    rows_.push_front(std::move(*row));
  }
  endInsertRows();
}

// Skipping an empty model avoids a reset that views would redraw for nothing. shrink_to_fit gives
// back the deque's memory after a large log.
void DataLogModel::Clear() {
  if (rows_.empty()) return;
  beginResetModel();
  rows_.clear();
  rows_.shrink_to_fit();
  endResetModel();
}

// Sorts a permutation of row indexes rather than the rows themselves. stable_sort keeps rows with
// equal text in their current order. Descending flips the comparison instead of reversing the
// result, so ties stay stable in both directions.
void DataLogModel::sort(int column, Qt::SortOrder order) {
  if (column < 0 || column >= columnCount()) return;
  std::vector<size_t> permutation(rows_.size());
  std::iota(permutation.begin(), permutation.end(), 0);
  const bool ascending = order == Qt::AscendingOrder;
  std::stable_sort(permutation.begin(), permutation.end(), [&](size_t a, size_t b) {
    const int compared = CompareWithoutCase(Cell(rows_[a], column), Cell(rows_[b], column));
    return ascending ? compared < 0 : compared > 0;
  });
  emit layoutAboutToBeChanged({}, QAbstractItemModel::VerticalSortHint);
  std::deque<LogRow> sorted;
  // newRow maps each old row to its new position, so persistent indexes can follow their rows.
  // With texts "b", "A", "c" ascending, the permutation is [1, 0, 2], which gives newRow[1] = 0
  // and newRow[0] = 1.
  std::vector<int> newRow(rows_.size());
  for (size_t i = 0; i < permutation.size(); ++i) {
    sorted.push_back(std::move(rows_[permutation[i]]));
    newRow[permutation[i]] = static_cast<int>(i);
  }
  rows_ = std::move(sorted);
  const QModelIndexList before = persistentIndexList();
  QModelIndexList after;
  after.reserve(before.size());
  for (const QModelIndex& index : before) {
    after.append(this->index(newRow[static_cast<size_t>(index.row())], index.column()));
  }
  changePersistentIndexList(before, after);
  emit layoutChanged({}, QAbstractItemModel::VerticalSortHint);
}

// Rows are copied in the current display order, which is newest first unless a sort has reordered
// them.
LogTable DataLogModel::Table() const {
  LogTable table;
  for (const LogColumn& column : columns_) table.columns.emplace_back(column.text);
  table.rows.assign(rows_.begin(), rows_.end());
  return table;
}

}  // namespace calyra
