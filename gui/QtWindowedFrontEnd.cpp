#include <QApplication>
#include <memory>

#include "app/WindowedFrontEnd.h"
#include "gui/CCalyraDlg.h"
#include "gui/GuiPrompt.h"
#include "gui/GuiText.h"
#include "platform/Display.h"

namespace calyra {

namespace {

class QtWindowedFrontEnd final : public WindowedFrontEnd {
 public:
  QtWindowedFrontEnd(int& argc, char** argv) : application_(argc, argv) {
    QApplication::setApplicationName(kApplicationName);
    QApplication::setWindowIcon(QIcon(QStringLiteral(":/calyra/calyra.png")));
  }

  Prompt& Prompts() override { return prompt_; }

  int Run(SystemModel& model, ProcessTable& processes) override {
    CCalyraDlg window(model, processes);
    window.show();
    return QApplication::exec();
  }

 private:
  QApplication application_;
  GuiPrompt prompt_;
};

}  // namespace

std::unique_ptr<WindowedFrontEnd> CreateWindowedFrontEnd(int& argc, char** argv,
                                                         std::string& whyNot) {
  const std::string missing = MissingDisplayReason();
  if (!missing.empty()) {
    whyNot = "calyra: the windowed program needs a display, and there is " + missing +
             "; start the console tool with calyra -c [options]";
    return nullptr;
  }
  return std::make_unique<QtWindowedFrontEnd>(argc, argv);
}

}  // namespace calyra
