// The real windowed program under Xvfb, driven from the keyboard and ended by signals.
#include <gtest/gtest.h>

#include <QByteArray>
#include <QRect>
#include <QSettings>
#include <QtEndian>
#include <array>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <sstream>

#include "support/ProgramRun.h"
#include "support/SourceTree.h"

namespace calyra {
namespace {

bool OnPath(const std::string& program) {
  return std::system(("command -v " + program + " >/dev/null 2>&1").c_str()) == 0;
}

std::map<std::string, std::string> KeyValues(const std::string& text) {
  std::map<std::string, std::string> values;
  std::istringstream lines(text);
  for (std::string line; std::getline(lines, line);) {
    const size_t equals = line.find('=');
    if (equals != std::string::npos) values[line.substr(0, equals)] = line.substr(equals + 1);
  }
  return values;
}

// A scratch folder for the program's settings and lock, removed with the object.
class ProgramFolder {
 public:
  ProgramFolder() {
    char folderTemplate[] = "/tmp/calyra-windowed-XXXXXX";
    if (mkdtemp(folderTemplate) != nullptr) path_ = folderTemplate;
  }
  ~ProgramFolder() {
    if (!path_.empty()) std::filesystem::remove_all(path_);
  }
  ProgramFolder(const ProgramFolder&) = delete;
  ProgramFolder& operator=(const ProgramFolder&) = delete;

  const std::string& Path() const { return path_; }
  QString ProfileFile() const {
    return QString::fromStdString(path_ + "/config/Kavex(R) Calyra/CLY.ini");
  }

 private:
  std::string path_;
};

const char* MissingTool() {
  for (const char* tool : {"xvfb-run", "xdotool", "pgrep"}) {
    if (!OnPath(tool)) return tool;
  }
  return nullptr;
}

// The real program under Xvfb on a screen of `screen` ("WxHxD"), driven by drive-windowed, which
// ends it with `ending`; what the driver saw.
std::map<std::string, std::string> DriveWindowed(const ProgramFolder& folder,
                                                 const std::string& screen,
                                                 const std::string& ending,
                                                 test::ProgramResult& run) {
  const std::string bin = test::BinaryDirectory();
  run = test::RunProgram("/usr/bin/xvfb-run",
                         {"-a", "-s", "-screen 0 " + screen,
                          (test::SourceTree() / "tests/gui_processes/drive-windowed").string(),
                          bin + "/calyra", "16", ending},
                         {{"CALYRA_PLATFORM", "simulated"},
                          {"CALYRA_SIM_SHAPE", "2x4x2"},
                          {"XDG_CONFIG_HOME", folder.Path() + "/config"},
                          {"XDG_RUNTIME_DIR", folder.Path()},
                          {"QT_QPA_PLATFORM", ""},
                          {"WAYLAND_DISPLAY", ""}});
  return KeyValues(run.out);
}

// The normal rectangle of a stored 44-byte placement record.
QRect StoredNormalRectangle(const QByteArray& record) {
  const auto field = [&record](int index) {
    return qFromLittleEndian<std::int32_t>(record.constData() + 4 * index);
  };
  return QRect(QPoint(field(7), field(8)), QPoint(field(9) - 1, field(10) - 1));
}

QByteArray NormalPlacementRecord(std::int32_t left, std::int32_t top, std::int32_t right,
                                 std::int32_t bottom) {
  const std::array<std::int32_t, 11> fields{44, 0, 1, -1, -1, -1, -1, left, top, right, bottom};
  QByteArray bytes(44, Qt::Uninitialized);
  qToLittleEndian<std::int32_t>(fields.data(), 11, bytes.data());
  return bytes;
}

// The real program under Xvfb, driven by real key presses: Alt+S starts the default TDP test,
// Ctrl+F4 ends the program.
TEST(WindowedProgram, StartsTheDefaultTestFromTheKeyboardAndExitsClean) {
  if (const char* tool = MissingTool()) {
    GTEST_SKIP() << tool << " is not installed (scripts/install-deps adds it)";
  }
  const ProgramFolder folder;
  ASSERT_FALSE(folder.Path().empty());
  test::ProgramResult run;
  const std::map<std::string, std::string> seen =
      DriveWindowed(folder, "1280x1024x24", "ctrl+F4", run);
  EXPECT_EQ(run.exitStatus, 0) << run.out << run.err;
  EXPECT_EQ(seen.count("error"), 0u) << run.out << run.err;
  EXPECT_EQ(seen.at("window"), "found") << run.out;
  EXPECT_EQ(seen.at("workloads"), "16") << "one corewl1.exe per logical processor";
  EXPECT_EQ(seen.at("running_after_3s"), "16");
  EXPECT_EQ(seen.at("status"), "0") << run.err;
  EXPECT_EQ(seen.at("left"), "0") << "no workload outlives the program";

  const QSettings profile(folder.ProfileFile(), QSettings::IniFormat);
  EXPECT_EQ(profile.value("CLY_Placement/WindowPlacement").toByteArray().size(), 44);
}

// "x,y,width,height" as the driver reports a geometry.
QRect RectangleOf(const std::string& text) {
  int x = 0, y = 0, width = -1, height = -1;
  if (std::sscanf(text.c_str(), "%d,%d,%d,%d", &x, &y, &width, &height) != 4) return QRect();
  return QRect(x, y, width, height);
}

std::string Describe(const QRect& rect) {
  return std::to_string(rect.x()) + "," + std::to_string(rect.y()) + " " +
         std::to_string(rect.width()) + "x" + std::to_string(rect.height());
}

// Termination and hang-up during a test close the window as Close does: the test stops, the
// placement is saved and the program exits 0. The stored placement is far larger than the
// 1024x768 screen, or lies off it; the window opens, stays during the test, and is saved, whole
// on the screen.
TEST(WindowedProgram, TerminationAndHangUpCloseTheWindowInOrder) {
  if (const char* tool = MissingTool()) {
    GTEST_SKIP() << tool << " is not installed (scripts/install-deps adds it)";
  }
  const QRect screen(0, 0, 1024, 768);
  const struct {
    const char* signal;
    const char* placement;
    QByteArray record;
  } cases[] = {
      {"TERM", "larger than the screen", NormalPlacementRecord(-31072, -31072, 32767, 32767)},
      {"HUP", "off every screen", NormalPlacementRecord(3000, 2000, 4100, 2700)},
  };
  for (const auto& entry : cases) {
    SCOPED_TRACE(std::string(entry.signal) + ", placement " + entry.placement);
    const ProgramFolder folder;
    ASSERT_FALSE(folder.Path().empty());
    {
      QSettings profile(folder.ProfileFile(), QSettings::IniFormat);
      profile.setValue("CLY_Placement/WindowPlacement", entry.record);
    }
    test::ProgramResult run;
    std::map<std::string, std::string> seen =
        DriveWindowed(folder, "1024x768x24", entry.signal, run);
    EXPECT_EQ(seen.count("error"), 0u) << run.out << run.err;
    EXPECT_EQ(RectangleOf(seen["screen"]), screen) << run.out;
    for (const char* when : {"geometry_at_start", "geometry_during_test"}) {
      const QRect window = RectangleOf(seen[when]);
      EXPECT_TRUE(window.isValid() && screen.contains(window))
          << when << " " << Describe(window) << ": the close box's corner is at " << window.right()
          << "," << window.top();
    }
    EXPECT_EQ(seen["workloads"], "16") << run.out;
    EXPECT_EQ(seen["status"], "0") << run.out << run.err;
    EXPECT_EQ(seen["left"], "0") << "the test was stopped";

    const QSettings profile(folder.ProfileFile(), QSettings::IniFormat);
    const QByteArray saved = profile.value("CLY_Placement/WindowPlacement").toByteArray();
    ASSERT_EQ(saved.size(), 44);
    const QRect shown = StoredNormalRectangle(saved);
    EXPECT_TRUE(screen.contains(shown)) << "saved " << Describe(shown);
  }
}

// The controls inside the window cannot be seen from outside it, so the window tests that place
// them run on a real X server with a 1024x768 screen: the window and its close box's corner,
// Stop Monitor, Start Log, Start Test and, during a test, Stop Test lie whole on the screen.
TEST(WindowedProgram, MainWindowControlsLieOnA1024x768Screen) {
  if (const char* tool = MissingTool()) {
    GTEST_SKIP() << tool << " is not installed (scripts/install-deps adds it)";
  }
  const ProgramFolder folder;
  ASSERT_FALSE(folder.Path().empty());
  const test::ProgramResult run =
      test::RunProgram("/usr/bin/xvfb-run",
                       {"-a", "-s", "-screen 0 1024x768x24", test::BinaryDirectory() + "/test_gui",
                        "--gtest_filter=SmallScreen.*"},
                       {{"CALYRA_GUI_TESTS_ON_DISPLAY", "1"},
                        {"CALYRA_PLATFORM", "simulated"},
                        {"XDG_RUNTIME_DIR", folder.Path()},
                        {"QT_QPA_PLATFORM", ""},
                        {"WAYLAND_DISPLAY", ""}});
  EXPECT_EQ(run.exitStatus, 0) << run.out << run.err;
  EXPECT_NE(run.out.find("[  PASSED  ] 2 tests."), std::string::npos) << run.out << run.err;
  EXPECT_EQ(run.out.find("SKIPPED"), std::string::npos) << run.out;
}

}  // namespace
}  // namespace calyra
