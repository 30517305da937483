// The tree grid of the Summary and the Monitor: solid lines between rows, group colours to the
// edge.
#include "views/GridTreeView.h"

#include <QPainter>

namespace calyra {

namespace {

const QColor kGridLine(192, 192, 192);

}  // namespace

void GridTreeView::drawRow(QPainter* painter, const QStyleOptionViewItem& option,
                           const QModelIndex& index) const {
  QTreeView::drawRow(painter, option, index);
  const QRect& row = option.rect;
  painter->fillRect(QRect(row.left(), row.bottom(), row.width(), 1), kGridLine);
}

void GridTreeView::drawBranches(QPainter* painter, const QRect& rect,
                                const QModelIndex& index) const {
  const QVariant background = index.data(Qt::BackgroundRole);
  if (background.isValid()) painter->fillRect(rect, background.value<QBrush>());
  QTreeView::drawBranches(painter, rect, index);
}

// The view repaints what it shows anyway; working out which rows of a large change are on screen
// costs more than it saves.
void GridTreeView::dataChanged(const QModelIndex& topLeft, const QModelIndex& bottomRight,
                               const QList<int>& roles) {
  if (topLeft == bottomRight) {
    QTreeView::dataChanged(topLeft, bottomRight, roles);
    return;
  }
  viewport()->update();
}

}  // namespace calyra
