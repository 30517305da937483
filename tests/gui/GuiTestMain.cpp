// main of the window tests: offscreen Qt and a settings folder per test process.
#include <gtest/gtest.h>

#include <QApplication>
#include <QTemporaryDir>
#include <cstdio>

namespace {

QtMessageHandler standardHandler = nullptr;

// The offscreen platform says for every window that it cannot do what only a real screen does.
void QuietOffscreenNotes(QtMsgType type, const QMessageLogContext& context, const QString& text) {
  if (text.startsWith("This plugin does not support")) return;
  if (standardHandler) {
    standardHandler(type, context, text);
  } else {
    std::fprintf(stderr, "%s\n", qPrintable(qFormatLogMessage(type, context, text)));
  }
}

}  // namespace

// The window tests need no display: Qt draws offscreen. Each test process keeps its settings in
// a folder of its own, since CTest runs them side by side. The screen-size tests run on a real X
// server instead: CALYRA_GUI_TESTS_ON_DISPLAY keeps the display the process was given.
int main(int argc, char** argv) {
  if (!qEnvironmentVariableIsSet("CALYRA_GUI_TESTS_ON_DISPLAY")) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
  }
  const QTemporaryDir settings;
  qputenv("XDG_CONFIG_HOME", settings.path().toLocal8Bit());
  standardHandler = qInstallMessageHandler(QuietOffscreenNotes);
  QApplication application(argc, argv);
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
