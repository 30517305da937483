// The Activity Window: hidden on close, brought to the front, placement saved at the end.
#include "gui/CCLYLog.h"

#include <QCloseEvent>
#include <QVBoxLayout>
#include <QWindow>

#include "gui/ActivityLog.h"
#include "gui/CXRichEditCtrl.h"
#include "gui/GuiText.h"
#include "gui/WindowPlacement.h"

namespace calyra {

CCLYLog::CCLYLog(ActivityLog& log, Prompt& prompt, QWidget* parent)
    : QWidget(parent, Qt::Window), control_(new CXRichEditCtrl(prompt, this)) {
  setWindowTitle(kApplicationName + QStringLiteral(" Activity Window"));
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addWidget(control_);
  resize(kDefaultSize);
  // Only the geometry: the window starts hidden whatever state it was closed in.
  if (const std::optional<PlacementRecord> placement =
          LoadPlacement(kActivityWindowPlacementSection)) {
    ApplyNormalGeometry(*this, *placement);
    placed_ = true;
  }
  log.Attach(*control_);
}

CCLYLog::~CCLYLog() {
  if (placed_) SavePlacement(*this, kActivityWindowPlacementSection);
}

bool CCLYLog::InFront() const {
  const QWindow* handle = windowHandle();
  return isVisible() && !isMinimized() && handle && handle->isExposed();
}

void CCLYLog::BringToFront() {
  if (isMinimized()) {
    showNormal();
  } else {
    show();
  }
  raise();
  activateWindow();
}

void CCLYLog::closeEvent(QCloseEvent* event) {
  event->ignore();
  hide();
}

void CCLYLog::showEvent(QShowEvent* event) {
  placed_ = true;
  QWidget::showEvent(event);
}

}  // namespace calyra
