// The CSV log file: created new, never written through a name that already exists.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <iterator>

#include "cli/CsvFile.h"

namespace calyra {
namespace {

namespace fs = std::filesystem;

// Reads the whole file in binary mode, so a written "\r\n" comes back unchanged; a file that
// cannot be opened reads as an empty string.
std::string ReadFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// A temporary folder that is emptied before each test and removed at scope exit, so files from
// earlier runs cannot make Open refuse a name.
struct Folder {
  Folder() : path(fs::temp_directory_path() / "calyra-csv-file-test") {
    fs::remove_all(path);
    fs::create_directories(path);
  }
  ~Folder() { fs::remove_all(path); }
  fs::path path;
};

// The permissions come from 0644 masked by the umask: umask 0 leaves rw-r--r--, while 077 clears
// the group and other bits and leaves rw-------.
TEST(CsvFile, ANewFileGetsMode0644LessTheUmask) {
  Folder folder;
  struct Case {
    mode_t umask;
    fs::perms expected;
  };
  const fs::perms rwrr = fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read |
                         fs::perms::others_read;
  for (const Case c : {Case{0, rwrr}, Case{077, fs::perms::owner_read | fs::perms::owner_write}}) {
    const fs::path name = folder.path / ("log-" + std::to_string(c.umask) + ".csv");
    // The umask is changed only around Open, because the mode is fixed when the file is created,
    // and is restored before any assertion can return early.
    const mode_t saved = umask(c.umask);
    CsvFile file;
    const bool opened = file.Open(name.string());
    umask(saved);
    ASSERT_TRUE(opened) << file.Failure();
    EXPECT_TRUE(file.Write("a\n"));
    EXPECT_EQ(fs::status(name).permissions(), c.expected) << "umask " << c.umask;
    // Write turns each "\n" into "\r\n".
    EXPECT_EQ(ReadFile(name), "a\r\n");
  }
}

TEST(CsvFile, ANameThatExistsIsRefusedAndWhatIsThereStaysUntouched) {
  Folder folder;
  const fs::path target = folder.path / "target";
  std::ofstream(target) << "keep me";
  struct Case {
    const char* what;
    const char* name;
    void (*place)(const fs::path& target, const fs::path& name);
  };
  const Case cases[] = {
      {"a file", "file.csv",
       [](const fs::path&, const fs::path& name) { std::ofstream(name) << "earlier rows"; }},
      {"a link to a file", "link.csv",
       [](const fs::path& to, const fs::path& name) { fs::create_symlink(to, name); }},
      {"a link to nothing yet", "dangling.csv",
       [](const fs::path& to, const fs::path& name) {
         // The link points at a path that does not exist yet, so following it would create
         // "target-new".
         fs::create_symlink(to.string() + "-new", name);
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const fs::path name = folder.path / c.name;
    c.place(target, name);
    const std::string before = ReadFile(name);
    CsvFile file;
    // Open is expected to fail on each kind of existing name, and no write may follow.
    EXPECT_FALSE(file.Open(name.string()));
    EXPECT_EQ(file.Failure(), "File exists");
    EXPECT_FALSE(file.Write("row\n")) << "nothing is written anywhere";
    EXPECT_EQ(ReadFile(name), before);
    EXPECT_EQ(ReadFile(target), "keep me");
    EXPECT_FALSE(fs::exists(target.string() + "-new")) << "a dangling link's target is not made";
  }
}

}  // namespace
}  // namespace calyra
