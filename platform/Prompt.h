// Where message boxes go, and the console's version of them.
#pragma once

#include <string>
#include <string_view>

namespace calyra {

// Where message boxes go. The console shows them on standard error; tests record them.
class Prompt {
 public:
  virtual ~Prompt() = default;
  virtual void ShowError(std::string_view text) = 0;
  virtual void ShowMessage(std::string_view text) = 0;
};

class ConsolePrompt final : public Prompt {
 public:
  void ShowError(std::string_view text) override;
  void ShowMessage(std::string_view text) override;
};

}  // namespace calyra
