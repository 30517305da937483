// The window test suite runs offscreen.
#include <gtest/gtest.h>

#include <QTabWidget>

TEST(GuiSuite, RunsOffscreen) {
  QTabWidget tabs;
  tabs.show();
  EXPECT_TRUE(tabs.isVisible());
}
