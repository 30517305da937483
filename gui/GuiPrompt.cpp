// Message boxes of the windowed program, shown above the dialog or window in use.
#include "gui/GuiPrompt.h"

#include <QApplication>
#include <QMessageBox>

#include "gui/GuiText.h"

namespace calyra {

QWidget* GuiPrompt::Owner() const {
  // A box without a parent of its own belongs to the dialog or window the user works in, so it
  // shows above it.
  if (parent_) return parent_;
  if (QWidget* modal = QApplication::activeModalWidget()) return modal;
  return QApplication::activeWindow();
}

void GuiPrompt::ShowError(std::string_view text) {
  QMessageBox::critical(Owner(), kApplicationName, ToQString(text));
}

void GuiPrompt::ShowMessage(std::string_view text) {
  QMessageBox::information(Owner(), kApplicationName, ToQString(text));
}

}  // namespace calyra
