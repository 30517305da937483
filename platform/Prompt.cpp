// The console's message boxes, written to standard error.
#include "platform/Prompt.h"

#include <iostream>

namespace calyra {

void ConsolePrompt::ShowError(std::string_view text) { std::cerr << text << '\n' << std::flush; }

void ConsolePrompt::ShowMessage(std::string_view text) { std::cerr << text << '\n' << std::flush; }

}  // namespace calyra
