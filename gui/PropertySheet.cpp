// Property sheets: pages set up when first opened, OK writing the opened pages.
#include "gui/PropertySheet.h"

#include <QDialogButtonBox>
#include <QSignalBlocker>
#include <QTabWidget>
#include <QVBoxLayout>

namespace calyra {

bool ConfigPage::Validate(Prompt& /*prompt*/) { return true; }

void ConfigPage::Open() {
  if (opened_) return;
  opened_ = true;
  OnInitDialog();
}

PropertySheet::PropertySheet(const QString& caption, Prompt& prompt, QWidget* parent)
    : QDialog(parent), prompt_(prompt), tabs_(new QTabWidget(this)) {
  setWindowTitle(caption);
  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(tabs_);
  layout->addWidget(buttons);
  connect(buttons, &QDialogButtonBox::accepted, this, &PropertySheet::OnOkPressed);
  connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
  connect(tabs_, &QTabWidget::currentChanged, this, &PropertySheet::OnTabChanged);
}

void PropertySheet::AddPage(ConfigPage* page, const QString& caption) {
  pages_.push_back(page);
  tabs_->addTab(page, caption);
}

void PropertySheet::setVisible(bool visible) {
  // The first page is set up before the sheet takes its size from it.
  if (visible && !pages_.empty()) pages_[static_cast<size_t>(shownTab_)]->Open();
  QDialog::setVisible(visible);
}

void PropertySheet::OnTabChanged(int index) {
  if (!isVisible()) {
    shownTab_ = index;
    return;
  }
  ConfigPage* left = pages_[static_cast<size_t>(shownTab_)];
  {
    // Back to the page that was left, so its message and focus land where the user can see them.
    const QSignalBlocker blocker(tabs_);
    tabs_->setCurrentIndex(shownTab_);
    if (!left->Validate(prompt_)) return;
    tabs_->setCurrentIndex(index);
  }
  shownTab_ = index;
  pages_[static_cast<size_t>(index)]->Open();
}

void PropertySheet::OnOkPressed() {
  if (!pages_.empty() && !pages_[static_cast<size_t>(shownTab_)]->Validate(prompt_)) return;
  for (ConfigPage* page : pages_) {
    if (page->Opened()) page->OnOK();
  }
  accept();
}

}  // namespace calyra
