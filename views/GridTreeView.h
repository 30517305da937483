// The tree grid of the Summary and the Monitor: solid lines between rows, group colours to the
// edge.
#pragma once

#include <QTreeView>

namespace calyra {

// A tree grid with a solid horizontal line under every row; a row's background also fills its
// branch area, so a coloured group row is coloured under its expand arrow too.
class GridTreeView final : public QTreeView {
  Q_OBJECT

 public:
  using QTreeView::QTreeView;

 protected:
  void drawRow(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override;
  void drawBranches(QPainter* painter, const QRect& rect, const QModelIndex& index) const override;
  void dataChanged(const QModelIndex& topLeft, const QModelIndex& bottomRight,
                   const QList<int>& roles) override;
};

}  // namespace calyra
