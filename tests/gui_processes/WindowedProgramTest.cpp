#include <gtest/gtest.h>

#include <QByteArray>
#include <QSettings>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <sstream>

#include "support/ProgramRun.h"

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

// The real program under Xvfb, driven by real key presses: Alt+S starts the default TDP test,
// Ctrl+F4 ends the program.
TEST(WindowedProgram, StartsTheDefaultTestFromTheKeyboardAndExitsClean) {
  for (const char* tool : {"xvfb-run", "xdotool", "pgrep"}) {
    if (!OnPath(tool)) GTEST_SKIP() << tool << " is not installed (scripts/install-deps adds it)";
  }
  char folderTemplate[] = "/tmp/calyra-windowed-XXXXXX";
  ASSERT_NE(mkdtemp(folderTemplate), nullptr);
  const std::string folder = folderTemplate;
  const std::string bin = test::BinaryDirectory();

  const test::ProgramResult run =
      test::RunProgram("/usr/bin/xvfb-run",
                       {"-a", "-s", "-screen 0 1280x1024x24",
                        std::string(CALYRA_SOURCE_DIR) + "/tests/gui_processes/drive-windowed",
                        bin + "/calyra", "16"},
                       {{"CALYRA_PLATFORM", "simulated"},
                        {"CALYRA_SIM_SHAPE", "2x4x2"},
                        {"XDG_CONFIG_HOME", folder + "/config"},
                        {"XDG_RUNTIME_DIR", folder},
                        {"QT_QPA_PLATFORM", ""},
                        {"WAYLAND_DISPLAY", ""}});
  const std::map<std::string, std::string> seen = KeyValues(run.out);
  EXPECT_EQ(run.exitStatus, 0) << run.out << run.err;
  EXPECT_EQ(seen.count("error"), 0u) << run.out << run.err;
  EXPECT_EQ(seen.at("window"), "found") << run.out;
  EXPECT_EQ(seen.at("workloads"), "16") << "one corewl1.exe per logical processor";
  EXPECT_EQ(seen.at("running_after_3s"), "16");
  EXPECT_EQ(seen.at("status"), "0") << run.err;
  EXPECT_EQ(seen.at("left"), "0") << "no workload outlives the program";

  QSettings profile(QString::fromStdString(folder + "/config/Kavex(R) Calyra/CLY.ini"),
                    QSettings::IniFormat);
  EXPECT_EQ(profile.value("CLY_Placement/WindowPlacement").toByteArray().size(), 44);
  std::filesystem::remove_all(folder);
}

}  // namespace
}  // namespace calyra
