// A check-box tree whose parents follow their children, with a chosen row height.
#include "gui/CheckBoxTree.h"

#include <QHeaderView>
#include <QStyledItemDelegate>

namespace calyra {

// Rows as high as the style makes them, or a chosen height.
class CheckBoxTree::RowHeight final : public QStyledItemDelegate {
 public:
  using QStyledItemDelegate::QStyledItemDelegate;

  // The base hint is taken first so the width stays the style's. Only the height is replaced, and
  // a height of zero or less keeps the style's own.
  QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override {
    QSize size = QStyledItemDelegate::sizeHint(option, index);
    if (height > 0) size.setHeight(height);
    return size;
  }

  // Zero means the style decides. SetItemHeight writes this value and ItemHeight reads it back.
  int height = 0;
};

// The delegate is created with the tree as its parent, so the tree deletes it.
CheckBoxTree::CheckBoxTree(QWidget* parent) : QTreeWidget(parent), rowHeight_(new RowHeight(this)) {
  setHeaderHidden(true);
  setColumnCount(1);
  // With uniform heights the view measures one row and lays out every row at that height.
  setUniformRowHeights(true);
  setItemDelegate(rowHeight_);
}

QTreeWidgetItem* CheckBoxTree::AddItem(const QString& caption, QTreeWidgetItem* parent,
                                       bool checked) {
  auto* item = new QTreeWidgetItem(QStringList{caption});
  // ItemIsAutoTristate makes Qt derive a parent's check state from its children and carry a
  // parent's click down to them.
  item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsUserCheckable |
                 Qt::ItemIsAutoTristate);
  item->setCheckState(0, checked ? Qt::Checked : Qt::Unchecked);
  if (parent != nullptr) {
    parent->addChild(item);
  } else {
    addTopLevelItem(item);
  }
  return item;
}

bool CheckBoxTree::IsChecked(const QTreeWidgetItem* item) {
  return item->checkState(0) == Qt::Checked;
}

void CheckBoxTree::SetChecked(QTreeWidgetItem* item, bool checked) {
  item->setCheckState(0, checked ? Qt::Checked : Qt::Unchecked);
}

int CheckBoxTree::ItemHeight() const {
  if (rowHeight_->height > 0) return rowHeight_->height;
  // The base class's sizeHint is called directly so that a chosen height cannot answer. The
  // style's height for the first row then stands for every row, as the rows are uniform.
  QStyleOptionViewItem option;
  initViewItemOption(&option);
  const QModelIndex first = model()->index(0, 0);
  return rowHeight_->QStyledItemDelegate::sizeHint(option, first).height();
}

void CheckBoxTree::SetItemHeight(int height) {
  rowHeight_->height = height;
  // The view asks the delegate for row sizes again only on its next layout pass. Without this
  // call, rows keep their old height.
  scheduleDelayedItemsLayout();
}

}  // namespace calyra
