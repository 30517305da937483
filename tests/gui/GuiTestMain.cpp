#include <gtest/gtest.h>

#include <QApplication>
#include <QStandardPaths>

// The window tests need no display: Qt draws offscreen, and settings go to a test folder.
int main(int argc, char** argv) {
  qputenv("QT_QPA_PLATFORM", "offscreen");
  QStandardPaths::setTestModeEnabled(true);
  QApplication application(argc, argv);
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
