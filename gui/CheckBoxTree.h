// A tree of check boxes whose parents check, clear and show their children's state.
#pragma once

#include <QTreeWidget>

namespace calyra {

// A tree of check boxes. A parent shows checked when all its children are, partly checked when
// some are, and checking or clearing it checks or clears them all.
class CheckBoxTree final : public QTreeWidget {
  Q_OBJECT

 public:
  explicit CheckBoxTree(QWidget* parent = nullptr);

  // Adds an item at the root when parent is null.
  QTreeWidgetItem* AddItem(const QString& caption, QTreeWidgetItem* parent, bool checked);
  static bool IsChecked(const QTreeWidgetItem* item);
  static void SetChecked(QTreeWidgetItem* item, bool checked);
  int ItemHeight() const;
  void SetItemHeight(int height);

 private:
  class RowHeight;
  RowHeight* rowHeight_;
};

}  // namespace calyra
