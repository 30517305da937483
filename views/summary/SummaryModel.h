// The Summary's two-column tree model of groups and property rows.
#pragma once

#include <QAbstractItemModel>
#include <vector>

#include "views/summary/SummaryRows.h"

namespace calyra {

// The Summary's two-column tree: group rows at the top level, their property rows below. Group
// rows are bold on light blue in both columns.
class SummaryModel final : public QAbstractItemModel {
  Q_OBJECT

 public:
  explicit SummaryModel(QObject* parent = nullptr);

  // Replaces every row.
  void SetGroups(std::vector<SummaryGroup> groups);

  QModelIndex index(int row, int column, const QModelIndex& parent = {}) const override;
  QModelIndex parent(const QModelIndex& child) const override;
  int rowCount(const QModelIndex& parent = {}) const override;
  int columnCount(const QModelIndex& parent = {}) const override;
  QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
  QVariant headerData(int section, Qt::Orientation orientation,
                      int role = Qt::DisplayRole) const override;
  Qt::ItemFlags flags(const QModelIndex& index) const override;

 private:
  std::vector<SummaryGroup> groups_;
};

}  // namespace calyra
