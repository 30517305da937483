#include "gui/GuiPrompt.h"

#include <QMessageBox>

#include "gui/GuiText.h"

namespace calyra {

void GuiPrompt::ShowError(std::string_view text) {
  QMessageBox::critical(parent_, kApplicationName, ToQString(text));
}

void GuiPrompt::ShowMessage(std::string_view text) {
  QMessageBox::information(parent_, kApplicationName, ToQString(text));
}

}  // namespace calyra
