// Tests of the saved window placement: record bytes, screen fitting, the settings file.
#include <gtest/gtest.h>

#include <QCloseEvent>
#include <QGuiApplication>
#include <QScreen>
#include <QSettings>
#include <QTemporaryDir>
#include <QTest>
#include <QWidget>

#include "gui/ActivityLog.h"
#include "gui/CCLYLog.h"
#include "gui/GuiText.h"
#include "gui/Profile.h"
#include "gui/WindowPlacement.h"
#include "support/FakePlatform.h"

namespace calyra {
namespace {

// The key inside each section. Joined with the main window's section it gives
// "CLY_Placement/WindowPlacement", as the per-user file test reads it.
const QString kEntry = QStringLiteral("WindowPlacement");

// Every field is set and none is zero. normalBottom has four different bytes, so the byte order
// shows in the record's last four bytes.
PlacementRecord SampleRecord() {
  PlacementRecord record;
  record.flags = 0x2;
  record.showCommand = PlacementRecord::kShowMinimized;
  record.minimizedX = -32000;
  record.minimizedY = -31999;
  record.maximizedX = -8;
  record.maximizedY = -7;
  record.normalLeft = 100;
  record.normalTop = 120;
  record.normalRight = 500;
  record.normalBottom = 0x01020304;
  return record;
}

// 11 fields of 4 bytes each make 44 bytes. Field 0 holds the length 44, then come flags 2 and the
// minimised show command. -32000 is 0xFFFF8300, stored low byte first as 00 83 ff ff.
// normalBottom, the last field, lies at offset 40.
TEST(PlacementRecord, EncodesFortyFourLittleEndianBytesAndDecodesThemBack) {
  const QByteArray bytes = SampleRecord().Encode();
  ASSERT_EQ(bytes.size(), 44);
  EXPECT_EQ(bytes.left(12), QByteArray("\x2c\0\0\0\x02\0\0\0\x02\0\0\0", 12));
  EXPECT_EQ(bytes.mid(12, 4), QByteArray("\x00\x83\xff\xff", 4)) << "-32000";
  EXPECT_EQ(bytes.mid(40, 4), QByteArray("\x04\x03\x02\x01", 4));
  EXPECT_EQ(PlacementRecord::Decode(bytes), SampleRecord());
}

// Decode checks the byte count and the stored length field separately. A 44-byte record whose
// first field says 40 is refused too.
TEST(PlacementRecord, RefusesAnyOtherLengthOrLengthField) {
  const QByteArray good = SampleRecord().Encode();
  QByteArray wrongField = good;
  wrongField[0] = 40;
  const QByteArray cases[] = {QByteArray(), good.left(43), good + QByteArray(1, '\0'), wrongField};
  for (const QByteArray& bytes : cases) {
    EXPECT_FALSE(PlacementRecord::Decode(bytes).has_value()) << bytes.size() << " bytes";
  }
}

// Only the normal rectangle is set; right and bottom are exclusive, so 100,120,500,420 is 400x300.
// All other fields keep their defaults.
PlacementRecord NormalRecord(std::int32_t left, std::int32_t top, std::int32_t right,
                             std::int32_t bottom) {
  PlacementRecord record;
  record.normalLeft = left;
  record.normalTop = top;
  record.normalRight = right;
  record.normalBottom = bottom;
  return record;
}

// The size is bounded by the screen first, then the rectangle is moved until it lies whole on the
// screen. For example, 900..1300 is 400 wide and fits, so left becomes 1024-400 = 624. A size of
// zero or less uses the fallback.
TEST(PlacementRecord, FitsOntoTheAvailableScreenSizeFirstThenPosition) {
  const QRect screen(0, 0, 1024, 768);
  const QSize fallback(640, 480);
  const struct {
    const char* name;
    PlacementRecord record;
    QRect expected;
  } cases[] = {
      {"normal", NormalRecord(100, 120, 500, 420), QRect(100, 120, 400, 300)},
      {"huge", NormalRecord(0, 0, 32767, 32767), QRect(0, 0, 1024, 768)},
      {"huge and far", NormalRecord(-31072, -31072, 32767, 32767), QRect(0, 0, 1024, 768)},
      {"off-screen above left", NormalRecord(-31072, -31072, -30672, -30772),
       QRect(0, 0, 400, 300)},
      {"off-screen below right", NormalRecord(5000, 4000, 5400, 4300), QRect(624, 468, 400, 300)},
      {"partly off the right", NormalRecord(900, 100, 1300, 400), QRect(624, 100, 400, 300)},
      {"negative size", NormalRecord(100, 100, 50, 20), QRect(100, 100, 640, 480)},
      {"empty", NormalRecord(0, 0, 0, 0), QRect(0, 0, 640, 480)},
      {"extremes", NormalRecord(INT32_MIN, INT32_MIN, INT32_MAX, INT32_MAX),
       QRect(0, 0, 1024, 768)},
  };
  // "huge and far" is 63839 wide, cut to 1024, then moved to 0. "negative size" gets the 640x480
  // fallback at 100,100, which already fits. "extremes" spans more than 32 bits, yet it still
  // gives the screen size.
  for (const auto& entry : cases) {
    EXPECT_EQ(FitOntoScreen(entry.record, screen, fallback), entry.expected) << entry.name;
  }
  // The 640x480 fallback is cut to the 300x200 screen and placed at the screen's origin, 10,20,
  // not at 0,0.
  EXPECT_EQ(FitOntoScreen(NormalRecord(0, 0, 0, 0), QRect(10, 20, 300, 200), fallback),
            QRect(10, 20, 300, 200))
      << "the default size is bounded too, on a screen that does not start at 0,0";
}

// Each test gets its own settings folder, so tests running side by side never share a file.
class WindowPlacementTest : public ::testing::Test {
 protected:
  // XDG_CONFIG_HOME points into a fresh folder, so the program's settings path lands inside it.
  // The old value is restored in TearDown.
  void SetUp() override {
    ASSERT_TRUE(folder_.isValid());
    saved_ = qgetenv("XDG_CONFIG_HOME");
    qputenv("XDG_CONFIG_HOME", folder_.path().toLocal8Bit());
  }
  void TearDown() override { qputenv("XDG_CONFIG_HOME", saved_); }

  // Where the settings file is expected. The test at 516 checks that the program's own ProfileFile
  // wrote there.
  QString ProfileFile() const {
    return folder_.filePath(kProfileOrganization + "/" + kApplicationName + ".ini");
  }

  // Writes raw bytes through the program's own ProfileFile, so LoadPlacement reads exactly what
  // was stored.
  static void Store(const QString& section, const QByteArray& value) {
    QSettings file(calyra::ProfileFile(), QSettings::IniFormat);
    file.setValue(section + "/" + kEntry, value);
  }

  test::RecordingPrompt prompt_;

 private:
  QTemporaryDir folder_;
  QByteArray saved_;
};

TEST_F(WindowPlacementTest, SavedPlacementGoesToThePerUserIniFile) {
  QWidget window;
  window.setGeometry(100, 120, 300, 200);
  window.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));

  SavePlacement(window, kMainWindowPlacementSection);

  ASSERT_TRUE(QFile::exists(ProfileFile()));
  const QSettings file(ProfileFile(), QSettings::IniFormat);
  const QByteArray stored =
      file.value(QStringLiteral("CLY_Placement/WindowPlacement")).toByteArray();
  ASSERT_EQ(stored.size(), 44);
  const std::optional<PlacementRecord> loaded = LoadPlacement(kMainWindowPlacementSection);
  ASSERT_TRUE(loaded.has_value());
  EXPECT_EQ(loaded->showCommand, PlacementRecord::kShowNormal);
  EXPECT_EQ(loaded->NormalGeometry(), QRect(100, 120, 300, 200));
}

// Before anything is stored there is no placement. After that, each wrong length is stored over
// the last and must be ignored.
TEST_F(WindowPlacementTest, StoredValuesOfAnyOtherLengthAreIgnored) {
  EXPECT_FALSE(LoadPlacement(kMainWindowPlacementSection).has_value()) << "nothing stored";
  const QByteArray good = SampleRecord().Encode();
  for (const QByteArray& bytes : {QByteArray(), good.left(43), good + QByteArray(1, '\0')}) {
    Store(kMainWindowPlacementSection, bytes);
    EXPECT_FALSE(LoadPlacement(kMainWindowPlacementSection).has_value())
        << bytes.size() << " bytes";
  }
}

// A window closed minimised opens in the state it returns to, so that it is seen even where no
// taskbar offers a way back.
TEST_F(WindowPlacementTest, WindowStatesRoundTripAndAMinimisedWindowOpensRestored) {
  // Minimised and maximised together saves as minimised with the restore-to-maximised flag, and
  // opens maximised. A plain minimised window opens normal. Every case keeps its normal rectangle.
  const QRect normal(100, 120, 300, 200);
  const struct {
    Qt::WindowStates state;
    std::int32_t showCommand;
    std::int32_t flags;
    Qt::WindowStates opened;
  } cases[] = {
      {Qt::WindowNoState, PlacementRecord::kShowNormal, 0, Qt::WindowNoState},
      {Qt::WindowMinimized, PlacementRecord::kShowMinimized, 0, Qt::WindowNoState},
      {Qt::WindowMaximized, PlacementRecord::kShowMaximized, 0, Qt::WindowMaximized},
      {Qt::WindowMinimized | Qt::WindowMaximized, PlacementRecord::kShowMinimized,
       PlacementRecord::kRestoreToMaximized, Qt::WindowMaximized},
  };
  for (const auto& entry : cases) {
    SCOPED_TRACE(entry.showCommand);
    {
      QWidget closing;
      closing.setGeometry(normal);
      closing.show();
      ASSERT_TRUE(QTest::qWaitForWindowExposed(&closing));
      closing.setWindowState(entry.state);
      // Lets the state change take effect before the state is read and saved.
      QCoreApplication::processEvents();
      SavePlacement(closing, kMainWindowPlacementSection);
    }
    const std::optional<PlacementRecord> loaded = LoadPlacement(kMainWindowPlacementSection);
    ASSERT_TRUE(loaded.has_value());
    EXPECT_EQ(loaded->showCommand, entry.showCommand);
    EXPECT_EQ(loaded->flags, entry.flags);
    EXPECT_EQ(loaded->NormalGeometry(), normal);

    QWidget next;
    // ApplyPlacement sets the geometry and state but leaves the window hidden. The state becomes
    // visible only on show().
    ApplyPlacement(next, *loaded);
    EXPECT_FALSE(next.isVisible()) << "showing is the caller's business";
    next.show();
    EXPECT_EQ(next.windowState(), entry.opened);
    EXPECT_EQ(next.normalGeometry(), normal);
  }
}

// Records far larger than the screen, or far off it, open fitted. What was actually shown, after
// the platform's own adjustments, is what gets saved back.
TEST_F(WindowPlacementTest, AStoredPlacementBeyondTheScreenIsShownAndSavedBackFitted) {
  const QRect available = QGuiApplication::primaryScreen()->availableGeometry();
  for (const PlacementRecord& record :
       {NormalRecord(0, 0, 32767, 32767), NormalRecord(-31072, -31072, -30672, -30772)}) {
    {
      QWidget window;
      ApplyPlacement(window, record);
      window.show();
      ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
      // The platform may still shift the window by its frame.
      const QRect shown = window.geometry();
      // expandedTo gives back the available size only if the shown size is no larger in either
      // dimension. The top-left corner must also lie on the available area.
      EXPECT_TRUE(available.size().expandedTo(shown.size()) == available.size() &&
                  available.contains(shown.topLeft()))
          << shown.x() << "," << shown.y() << " " << shown.width() << "x" << shown.height();
      SavePlacement(window, kMainWindowPlacementSection);
      const std::optional<PlacementRecord> saved = LoadPlacement(kMainWindowPlacementSection);
      ASSERT_TRUE(saved.has_value());
      EXPECT_EQ(saved->NormalGeometry(), shown) << "only what was shown is saved";
    }
  }

  // The Activity Window fits its stored placement while it is being constructed, before any
  // show().
  Store(kActivityWindowPlacementSection, NormalRecord(0, 0, 32767, 32767).Encode());
  ActivityLog log;
  const CCLYLog activity(log, prompt_);
  EXPECT_TRUE(available.contains(activity.geometry()))
      << "the Activity Window is fitted too, before it is ever shown";
}

// The Activity Window is a separate top-level window with an owner. It shows the log's existing
// lines, and a close request hides it instead of destroying it.
TEST_F(WindowPlacementTest, ActivityWindowIsAHiddenOwnedWindowThatHidesWhenClosed) {
  ActivityLog log;
  log.AddLine("before the window\n", LogColor::kBlue);
  QWidget owner;
  auto* window = new CCLYLog(log, prompt_, &owner);

  EXPECT_EQ(window->windowTitle(), QStringLiteral("CLY Activity Window"));
  EXPECT_TRUE(window->isWindow());
  EXPECT_EQ(window->parentWidget(), &owner);
  EXPECT_FALSE(window->isVisible());
  EXPECT_TRUE(window->Control().toPlainText().endsWith(QStringLiteral(" before the window\n")))
      << "the window shows the log";

  window->show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(window));
  EXPECT_EQ(window->Control().geometry(), window->rect()) << "the log fills the window";
  // An ignored close event leaves the window alive, and the window hides itself.
  QCloseEvent close;
  QCoreApplication::sendEvent(window, &close);
  EXPECT_FALSE(close.isAccepted());
  EXPECT_FALSE(window->isVisible());
}

// SampleRecord is saved as minimised. With right 450 and bottom 370, the window starts hidden at
// 100,120 with size 350x250, and it opens normal, not minimised.
TEST_F(WindowPlacementTest, ActivityWindowStartsHiddenAtItsSavedGeometryWhateverItsState) {
  PlacementRecord saved = SampleRecord();
  saved.normalRight = 100 + 350;
  saved.normalBottom = 120 + 250;
  Store(kActivityWindowPlacementSection, saved.Encode());
  ActivityLog log;

  CCLYLog window(log, prompt_);

  EXPECT_FALSE(window.isVisible());
  EXPECT_EQ(window.geometry(), QRect(100, 120, 350, 250));
  window.show();
  EXPECT_EQ(window.windowState(), Qt::WindowNoState);
}

// A window that was never shown saves nothing when destroyed. Once shown, it saves its geometry on
// destruction, even after being hidden.
TEST_F(WindowPlacementTest, ActivityWindowSavesItsPlacementWhenDestroyedOnceItHasOne) {
  ActivityLog log;
  {
    CCLYLog neverShown(log, prompt_);
    EXPECT_EQ(neverShown.size(), CCLYLog::kDefaultSize) << "first start: the default size";
  }
  EXPECT_FALSE(LoadPlacement(kActivityWindowPlacementSection).has_value())
      << "a window that was never placed has no position to remember";
  {
    CCLYLog shown(log, prompt_);
    shown.setGeometry(60, 70, 420, 180);
    shown.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&shown));
    shown.hide();
  }
  const std::optional<PlacementRecord> loaded = LoadPlacement(kActivityWindowPlacementSection);
  ASSERT_TRUE(loaded.has_value());
  EXPECT_EQ(loaded->NormalGeometry(), QRect(60, 70, 420, 180));
}

}  // namespace
}  // namespace calyra
