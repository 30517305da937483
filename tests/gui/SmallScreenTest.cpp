// The main window on a real 1024x768 X screen, as a remote server console shows it.
#include <gtest/gtest.h>

#include <QGuiApplication>
#include <QPushButton>
#include <QScreen>
#include <QSettings>
#include <QTabWidget>
#include <QTest>
#include <mutex>

#include "gui/CCalyraDlg.h"
#include "gui/Profile.h"
#include "gui/WindowPlacement.h"
#include "orchestration/TestConfiguration.h"
#include "support/FakePlatform.h"
#include "support/SimulatedModel.h"
#include "views/datalog/CDataLogDlg.h"
#include "views/monitor/CMonitorDlg.h"

namespace calyra {
namespace {

const QRect kSmallScreen(0, 0, 1024, 768);

// These tests need the X server that WindowedProgram.MainWindowControlsLieOnA1024x768Screen
// starts; offscreen, Qt places windows anywhere and clips nothing.
bool OnSmallScreen() {
  const QScreen* screen = QGuiApplication::primaryScreen();
  return QGuiApplication::platformName() == QStringLiteral("xcb") && screen &&
         screen->geometry() == kSmallScreen;
}

QString Describe(const QRect& rect) {
  return QStringLiteral("%1,%2 %3x%4")
      .arg(rect.x())
      .arg(rect.y())
      .arg(rect.width())
      .arg(rect.height());
}

// The control is shown whole: on the screen and not cut off by any window or view around it.
void ExpectWhollyOnScreen(const QWidget& control, const char* name) {
  SCOPED_TRACE(name);
  ASSERT_TRUE(control.isVisible());
  const QRect onScreen(control.mapToGlobal(QPoint(0, 0)), control.size());
  EXPECT_TRUE(kSmallScreen.contains(onScreen)) << qPrintable(Describe(onScreen));
  EXPECT_EQ(control.visibleRegion().boundingRect(), control.rect())
      << "shown: " << qPrintable(Describe(control.visibleRegion().boundingRect()));
}

QPushButton* ButtonWithText(const QWidget& parent, const QString& text) {
  for (QPushButton* button : parent.findChildren<QPushButton*>()) {
    if (button->text() == text) return button;
  }
  return nullptr;
}

// The main window on a simulated 2x4x2 server whose workload launches are counted, not run,
// opened with the placement stored before it.
class SmallScreen : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!OnSmallScreen()) GTEST_SKIP() << "needs an X server with one 1024x768 screen";
    config_.initPackages(simulated_.model.CoresPerPackage());
  }

  void Open() {
    window_ = std::make_unique<CCalyraDlg>(MainWindowServices{
        .model = simulated_.model,
        .processes = processes_,
        .config = config_,
        .prompt = prompt_,
        .startProcess =
            [this](WorkloadList&, uint32_t, uint32_t, const std::string&, LogTarget*, bool, bool) {
              const std::lock_guard<std::mutex> lock(launchMutex_);
              ++launches_;
              return true;
            },
        .sleep = [](int) {},
        .localTime = [] { return std::tm{}; },
    });
    window_->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window_.get()));
  }

  void Settle() {
    for (int pass = 0; pass < 1000 && window_->PendingTestSteps() > 0; ++pass) QTest::qWait(5);
    QTest::qWait(50);
  }

  void ExpectWindowOnScreen() {
    // Without a window manager the frame is the window itself; with one, the close box sits in
    // the frame's top-right corner.
    const QRect frame = window_->frameGeometry();
    EXPECT_TRUE(kSmallScreen.contains(frame)) << "window " << qPrintable(Describe(frame));
    EXPECT_TRUE(kSmallScreen.contains(frame.topRight())) << "the close box's corner";
  }

  test::SimulatedModel simulated_{{2, 4, 2}, false};
  TestConfiguration config_;
  test::FakeProcessTable processes_;
  test::RecordingPrompt prompt_;
  std::mutex launchMutex_;
  int launches_ = 0;
  std::unique_ptr<CCalyraDlg> window_;
};

TEST_F(SmallScreen, EveryControlOfTheWindowAndItsTabsIsReachable) {
  QSettings(ProfileFile(), QSettings::IniFormat).clear();
  Open();
  ExpectWindowOnScreen();
  ExpectWhollyOnScreen(window_->Monitor()->StartStopButton(), "Stop Monitor");
  ExpectWhollyOnScreen(*window_->StartButton(), "Start Test");

  window_->Tabs()->setCurrentWidget(window_->DataLog());
  QTest::qWait(50);
  const QPushButton* startLog = ButtonWithText(*window_, QStringLiteral("Start &Log"));
  ASSERT_NE(startLog, nullptr);
  ExpectWhollyOnScreen(*startLog, "Start Log");

  window_->Tabs()->setCurrentWidget(window_->Monitor());
  QTest::mouseClick(window_->StartButton(), Qt::LeftButton);
  Settle();
  ASSERT_TRUE(window_->StopButton()->isEnabled()) << "a test runs";
  EXPECT_GT(launches_, 0);
  ExpectWhollyOnScreen(*window_->StopButton(), "Stop Test");
  ExpectWindowOnScreen();
  QTest::mouseClick(window_->StopButton(), Qt::LeftButton);
  Settle();
  EXPECT_TRUE(window_->StartButton()->isEnabled()) << "the test stopped";
}

// A placement saved on a larger screen, or on a screen that is gone, opens whole on this one.
TEST_F(SmallScreen, ASavedPlacementLargerOrOffEveryScreenOpensWholeOnIt) {
  const struct {
    const char* name;
    PlacementRecord record;
  } cases[] = {
      {"larger than the screen",
       {0, PlacementRecord::kShowNormal, -1, -1, -1, -1, -50, -40, 1850, 1160}},
      {"off every screen",
       {0, PlacementRecord::kShowNormal, -1, -1, -1, -1, 3000, 2000, 4100, 2700}},
  };
  for (const auto& entry : cases) {
    SCOPED_TRACE(entry.name);
    QSettings(ProfileFile(), QSettings::IniFormat).clear();
    WriteProfileBinary(kMainWindowPlacementSection, QStringLiteral("WindowPlacement"),
                       entry.record.Encode());
    Open();
    ExpectWindowOnScreen();
    ExpectWhollyOnScreen(window_->Monitor()->StartStopButton(), "Stop Monitor");
    ExpectWhollyOnScreen(*window_->StartButton(), "Start Test");
    window_.reset();
  }
}

}  // namespace
}  // namespace calyra
