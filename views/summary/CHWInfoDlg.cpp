// The Summary tab's widget: the two-column tree with grid lines, rebuilt on request.
#include "views/summary/CHWInfoDlg.h"

#include <QHeaderView>
#include <QKeyEvent>
#include <QTreeView>
#include <QVBoxLayout>

#include "views/GridTreeView.h"
#include "views/summary/SummaryModel.h"
#include "views/summary/SummaryRows.h"

namespace calyra {

namespace {

// The caption column takes 30 parts of the width, the value column 50.
constexpr int kCaptionParts = 30;
constexpr int kValueParts = 50;

}  // namespace

CHWInfoDlg::CHWInfoDlg(SystemModel& model, QWidget* parent)
    : QWidget(parent), model_(model), rows_(new SummaryModel(this)), grid_(new GridTreeView(this)) {
  grid_->setModel(rows_);
  grid_->setEditTriggers(QAbstractItemView::NoEditTriggers);
  grid_->setUniformRowHeights(true);
  grid_->header()->setStretchLastSection(true);
  grid_->header()->setSectionsMovable(false);
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addWidget(grid_);
  // The columns keep their shares of the grid's width as it grows.
  grid_->viewport()->installEventFilter(this);
  Rebuild();
}

void CHWInfoDlg::Rebuild() {
  rows_->SetGroups(BuildSummary(model_));
  grid_->expandAll();
  FitColumns();
}

void CHWInfoDlg::keyReleaseEvent(QKeyEvent* event) {
  Rebuild();
  event->accept();
}

bool CHWInfoDlg::eventFilter(QObject* watched, QEvent* event) {
  if (watched == grid_->viewport() && event->type() == QEvent::Resize) FitColumns();
  return QWidget::eventFilter(watched, event);
}

void CHWInfoDlg::FitColumns() {
  const int width = grid_->viewport()->width();
  grid_->setColumnWidth(0, width * kCaptionParts / (kCaptionParts + kValueParts));
}

}  // namespace calyra
