// The Monitor's value grid and usage bars as Qt models, and the bar delegate.
#pragma once

#include <QAbstractItemModel>
#include <QAbstractTableModel>
#include <QBrush>
#include <QFont>
#include <QIcon>
#include <vector>

#include "views/monitor/GridCellDelegate.h"
#include "views/monitor/MonitorTable.h"
#include "views/monitor/UsageBars.h"

namespace calyra {

// A 16x16 picture of the grids' image strip: kAlertHeaderImage or kAlertImage; null otherwise.
QIcon MonitorImage(int image);

// The Monitor's value grid as a tree model over a MonitorTable.
class MonitorModel final : public QAbstractItemModel {
  Q_OBJECT

 public:
  // Column 1 carries the row's tag; every cell names its picture of the image strip.
  static constexpr int kTagRole = Qt::UserRole;
  static constexpr int kImageRole = Qt::UserRole + 1;

  explicit MonitorModel(std::vector<MonitorPackage> packages, QObject* parent = nullptr);

  const MonitorTable& Table() const { return table_; }
  int RowId(const QModelIndex& index) const;
  QModelIndex IndexOf(int rowId, int column = 0) const;

  // Follows the view's expand state: only expanded groups are refreshed.
  void SetExpanded(const QModelIndex& index, bool expanded);
  // One tick: samples every package and refreshes the rows, then tells the views what changed.
  void Refresh(MonitorSampling& sampling);

  QModelIndex index(int row, int column, const QModelIndex& parent = {}) const override;
  QModelIndex parent(const QModelIndex& child) const override;
  int rowCount(const QModelIndex& parent = {}) const override;
  int columnCount(const QModelIndex& parent = {}) const override;
  QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
  QVariant headerData(int section, Qt::Orientation orientation,
                      int role = Qt::DisplayRole) const override;
  Qt::ItemFlags flags(const QModelIndex& index) const override;

 private:
  void AnnounceChildren(int rowId);

  MonitorTable table_;
  QFont groupFont_;
  QBrush groupBackground_;
  QBrush redText_;
  QIcon alertIcon_;
  QIcon headerIcon_;
};

// The Monitor's usage bars as a table model over UsageBars: the label, the average, then one
// column per core.
class UsageBarModel final : public QAbstractTableModel {
  Q_OBJECT

 public:
  // Bar cells: position 0 to 100 (nothing for an empty cell) and colour.
  static constexpr int kPositionRole = Qt::UserRole;
  static constexpr int kColourRole = Qt::UserRole + 1;

  explicit UsageBarModel(const std::vector<MonitorPackage>& packages, QObject* parent = nullptr);

  const UsageBars& Bars() const { return bars_; }
  void Update(const std::vector<PackageMetrics>& metrics);

  int rowCount(const QModelIndex& parent = {}) const override;
  int columnCount(const QModelIndex& parent = {}) const override;
  QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
  QVariant headerData(int section, Qt::Orientation orientation,
                      int role = Qt::DisplayRole) const override;
  Qt::ItemFlags flags(const QModelIndex& index) const override;

 private:
  const UsageBarCell* Cell(const QModelIndex& index) const;

  UsageBars bars_;
};

// Paints the usage-bar cells: a filled bar in the cell's colour and its text, cheap enough for
// every cell of a large server at the shortest interval.
class UsageBarDelegate final : public GridCellDelegate {
  Q_OBJECT

 public:
  // Room between a bar cell's edges and the bar's frame, and between the frame and the text.
  static constexpr int kBarMargin = 3;
  static constexpr int kBarTextInset = 1;
  // The width a bar cell needs beyond its text: margins and the one-pixel frame on both sides.
  static constexpr int kTextRoom = 2 * (kBarMargin + 1 + kBarTextInset);

  using GridCellDelegate::GridCellDelegate;

  void paint(QPainter* painter, const QStyleOptionViewItem& option,
             const QModelIndex& index) const override;
};

}  // namespace calyra
