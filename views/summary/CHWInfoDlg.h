// The Summary tab: identification, limits, turbo table and memory of every package.
#pragma once

#include <QWidget>

class QTreeView;

namespace calyra {

class SummaryModel;
class SystemModel;

// The Summary tab: every package's identification, limits and turbo table, then the memory,
// read when the table is built. It never refreshes by itself: a key released on it, or the main
// window calling Rebuild after a turbo or uncore-turbo switch, reads everything again.
class CHWInfoDlg final : public QWidget {
  Q_OBJECT

 public:
  explicit CHWInfoDlg(SystemModel& model, QWidget* parent = nullptr);

  // Replaces every row with freshly read values, all groups expanded.
  void Rebuild();

  QTreeView* Grid() const { return grid_; }
  SummaryModel* Model() const { return rows_; }

 protected:
  void keyReleaseEvent(QKeyEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void FitColumns();

  SystemModel& model_;
  SummaryModel* rows_ = nullptr;
  QTreeView* grid_ = nullptr;
};

}  // namespace calyra
