// Message boxes of the windowed program.
#pragma once

#include "platform/Prompt.h"

class QWidget;

namespace calyra {

// Message boxes of the windowed program, titled with the application name.
class GuiPrompt final : public Prompt {
 public:
  explicit GuiPrompt(QWidget* parent = nullptr) : parent_(parent) {}
  void ShowError(std::string_view text) override;
  void ShowMessage(std::string_view text) override;

 private:
  QWidget* Owner() const;

  QWidget* parent_;
};

}  // namespace calyra
