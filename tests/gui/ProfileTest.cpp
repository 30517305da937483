// The settings file is used only where nobody but its user can have put it or a link to it.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QWidget>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "gui/GuiText.h"
#include "gui/Profile.h"
#include "gui/WindowPlacement.h"

namespace calyra {
namespace {

// The settings file's path below a configuration folder: the organisation's folder, then the
// application name with ".ini". Each test joins it to the folder it points XDG_CONFIG_HOME at.
const QString kProfilePath = kProfileOrganization + "/" + kApplicationName + ".ini";

// Reads the whole file as raw bytes. A file that cannot be opened gives no characters, so the
// result is an empty string.
std::string Contents(const std::string& path) {
  std::ifstream file(path, std::ios::binary);
  std::ostringstream text;
  text << file.rdbuf();
  return text.str();
}

// Runs the command through sh as user nobody and group nogroup, with no supplementary groups. The
// result is true only when the whole line exits 0, so a missing setpriv also gives false. The
// command is wrapped in single quotes, so it may hold double quotes but no single quote.
bool AsNobody(const std::string& command) {
  const std::string line =
      "setpriv --reuid=nobody --regid=nogroup --clear-groups sh -c '" + command + "'";
  return std::system(line.c_str()) == 0;
}

// A folder tree of the test's own, with the configuration folder pointed into it.
class ProfileTest : public ::testing::Test {
 protected:
  // The tree is opened to 0755 so that nobody can pass through it to the folders the second test
  // plants in. XDG_CONFIG_HOME is saved first so that TearDown can put it back.
  void SetUp() override {
    ASSERT_TRUE(tree_.isValid());
    chmod(tree_.path().toLocal8Bit().constData(), 0755);
    saved_ = qgetenv("XDG_CONFIG_HOME");
  }
  void TearDown() override { qputenv("XDG_CONFIG_HOME", saved_); }

  std::string Path(const std::string& relative) const {
    return tree_.path().toStdString() + "/" + relative;
  }
  // From here on, every load and save in the test finds the settings file inside the tree.
  void UseConfigFolder(const std::string& relative) {
    qputenv("XDG_CONFIG_HOME", QByteArray::fromStdString(Path(relative)));
  }

  // Stores a 300x200 window at 40,50 under the main window's section without ever showing it. The
  // window is destroyed on return.
  static void SaveAWindow() {
    QWidget window;
    window.setGeometry(40, 50, 300, 200);
    SavePlacement(window, kMainWindowPlacementSection);
  }

 private:
  QTemporaryDir tree_;
  QByteArray saved_;
};

// The user's own link in the configuration folder points at the user's own file. The save goes
// through the link into that file, and the link stays a link.
TEST_F(ProfileTest, TheUsersOwnLinkToTheirOwnFileIsWrittenThroughAndKept) {
  std::filesystem::create_directories(Path("config/Kavex(R) Calyra"));
  std::filesystem::create_directories(Path("dotfiles"));
  std::ofstream(Path("dotfiles/CLY.ini")) << "";
  std::filesystem::create_symlink(Path("dotfiles/CLY.ini"),
                                  Path("config/") + kProfilePath.toStdString());
  UseConfigFolder("config");

  SaveAWindow();

  EXPECT_TRUE(std::filesystem::is_symlink(Path("config/") + kProfilePath.toStdString()));
  EXPECT_NE(Contents(Path("dotfiles/CLY.ini")).find("[CLY_Placement]"), std::string::npos);
  const std::optional<PlacementRecord> loaded = LoadPlacement(kMainWindowPlacementSection);
  ASSERT_TRUE(loaded.has_value());
  EXPECT_EQ(loaded->NormalGeometry(), QRect(40, 50, 300, 200));
}

// A root start whose configuration folder another user can reach: that user plants the
// organisation's folder, or links the file to one of theirs, or the link is ours but points at
// their file. Nothing is read or written there, and standard error says why once.
TEST_F(ProfileTest, FoldersAndLinksAnotherUserPlantedAreNeitherReadNorWritten) {
  // Planting files as another user needs setpriv to change uid and needs chown, and both need
  // root.
  if (geteuid() != 0) GTEST_SKIP() << "planting as another user needs root";
  std::filesystem::create_directories(Path("shared"));
  // Like /tmp: anyone may create entries here, so nobody can plant the organisation's folder in
  // it.
  chmod(Path("shared").c_str(), 01777);
  const std::string victim = Path("theirs/victim");
  const std::string record = "[CLY_Placement]\\nWindowPlacement=@ByteArray(x)\\n";
  // The uid the expected messages name. It must be the uid that setpriv gives the user nobody.
  constexpr uid_t kNobody = 65534;
  std::filesystem::create_directories(Path("theirs"));
  // Nobody owns this folder, so the victim file made as nobody below can be created there and
  // belongs to nobody.
  ASSERT_EQ(chown(Path("theirs").c_str(), kNobody, kNobody), 0);
  // Each case later checks that the victim still holds exactly "precious".
  if (!AsNobody("printf precious > " + victim)) {
    GTEST_SKIP() << "cannot run a command as nobody (setpriv)";
  }
  // Root makes this link in a folder root owns, so the only foreign part is the file it points at.
  std::filesystem::create_directories(Path("ours/Kavex(R) Calyra"));
  std::filesystem::create_symlink(victim, Path("ours/Kavex(R) Calyra/CLY.ini"));
  const struct {
    const char* name;
    std::string plant;  // run as nobody
    const char* configFolder;
    std::string expected;
  } cases[] = {
      {"planted organisation folder",
       "mkdir -m 0777 \"" + Path("shared/Kavex(R) Calyra") + "\" && printf \"" + record +
           "\" > \"" + Path("shared/Kavex(R) Calyra/CLY.ini") + "\"",
       "shared", Path("shared/Kavex(R) Calyra") + " belongs to another user (uid 65534)"},
      {"another user's configuration folder with a link to their file",
       "mkdir -p \"" + Path("theirs/config/Kavex(R) Calyra") + "\" && ln -s " + victim + " \"" +
           Path("theirs/config/Kavex(R) Calyra/CLY.ini") + "\"",
       "theirs/config", Path("theirs") + " belongs to another user (uid 65534)"},
      {"our link to their file", "true", "ours",
       Path("ours/Kavex(R) Calyra/CLY.ini") + " (a link to " + victim + "): " + Path("theirs") +
           " belongs to another user (uid 65534)"},
  };
  // The cases run in order in one tree, and what an earlier case planted stays in place.
  for (const auto& entry : cases) {
    SCOPED_TRACE(entry.name);
    ASSERT_TRUE(AsNobody(entry.plant));
    UseConfigFolder(entry.configFolder);
    ::testing::internal::CaptureStderr();
    // The load must refuse. The two saves then check that the refusal is printed once, not once
    // per call.
    EXPECT_FALSE(LoadPlacement(kMainWindowPlacementSection).has_value());
    SaveAWindow();
    SaveAWindow();
    const std::string err = ::testing::internal::GetCapturedStderr();
    EXPECT_NE(err.find(entry.expected), std::string::npos) << err;
    EXPECT_EQ(err.find(entry.expected), err.rfind(entry.expected)) << "said once: " << err;
    EXPECT_EQ(Contents(victim), "precious");
    // The planted record's value is x. Finding this prefix here would mean a save reached the
    // file, either directly or through the link.
    EXPECT_EQ(Contents(Path(entry.configFolder) + "/" + kProfilePath.toStdString())
                  .find("WindowPlacement=@ByteArray(,"),
              std::string::npos)
        << "nothing saved";
  }
  // Refusing to write leaves our own link in place rather than replacing it.
  EXPECT_TRUE(std::filesystem::is_symlink(Path("ours/Kavex(R) Calyra/CLY.ini")));
}

}  // namespace
}  // namespace calyra
