// The Summary's tree model: group rows on light blue, property rows below.
#include "views/summary/SummaryModel.h"

#include <QColor>
#include <QFont>

namespace calyra {

namespace {

constexpr int kColumns = 2;
// A top-level index carries this id; a property row carries its group's number plus one.
constexpr quintptr kGroupId = 0;
// Drawn behind both columns of every group row; property rows get no background.
const QColor kGroupBackground(202, 225, 255);

}  // namespace

SummaryModel::SummaryModel(QObject* parent) : QAbstractItemModel(parent) {}

// The whole model is reset rather than rows inserted because indexes encode positions in groups_,
// so any index taken before the swap would point at the wrong row.
void SummaryModel::SetGroups(std::vector<SummaryGroup> groups) {
  beginResetModel();
  groups_ = std::move(groups);
  endResetModel();
}

QModelIndex SummaryModel::index(int row, int column, const QModelIndex& parent) const {
  if (!hasIndex(row, column, parent)) return {};
  if (!parent.isValid()) return createIndex(row, column, kGroupId);
  // A property index records its group as row plus one, so that 0 stays free for top-level
  // indexes: row 3 of group 1 carries id 2.
  return createIndex(row, column, static_cast<quintptr>(parent.row()) + 1);
}

QModelIndex SummaryModel::parent(const QModelIndex& child) const {
  if (!child.isValid() || child.internalId() == kGroupId) return {};
  // Decodes the group back from the id, id 2 giving group row 1, always in column 0 since only
  // that column has children.
  return createIndex(static_cast<int>(child.internalId() - 1), 0, kGroupId);
}

int SummaryModel::rowCount(const QModelIndex& parent) const {
  if (!parent.isValid()) return static_cast<int>(groups_.size());
  // Property rows and the second column of a group have no children, which keeps the tree two
  // levels deep.
  if (parent.internalId() != kGroupId || parent.column() != 0) return 0;
  return static_cast<int>(groups_[static_cast<size_t>(parent.row())].rows.size());
}

int SummaryModel::columnCount(const QModelIndex& /*parent*/) const { return kColumns; }

QVariant SummaryModel::data(const QModelIndex& index, int role) const {
  if (!index.isValid()) return {};
  const bool group = index.internalId() == kGroupId;
  switch (role) {
    case Qt::DisplayRole: {
      if (group) {
        // A group's caption shows only in column 0; column 1 shows an empty string but still gets
        // the bold font and the background.
        if (index.column() != 0) return QString();
        return QString::fromStdString(groups_[static_cast<size_t>(index.row())].caption);
      }
      const SummaryRow& row =
          groups_[index.internalId() - 1].rows[static_cast<size_t>(index.row())];
      return QString::fromStdString(index.column() == 0 ? row.caption : row.value);
    }
    case Qt::FontRole: {
      if (!group) return {};
      QFont bold;
      bold.setBold(true);
      return bold;
    }
    case Qt::BackgroundRole:
      return group ? QVariant(kGroupBackground) : QVariant();
    default:
      return {};
  }
}

QVariant SummaryModel::headerData(int section, Qt::Orientation orientation, int role) const {
  if (orientation != Qt::Horizontal || role != Qt::DisplayRole) return {};
  // The system's own spelling of its header.
  return section == 0 ? QStringLiteral("System Infomation") : QString();
}

Qt::ItemFlags SummaryModel::flags(const QModelIndex& index) const {
  if (!index.isValid()) return Qt::NoItemFlags;
  return Qt::ItemIsEnabled | Qt::ItemIsSelectable;
}

}  // namespace calyra
