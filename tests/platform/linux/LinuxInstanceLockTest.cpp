// Tests of the single-instance lock on Linux, also against folders another user planted.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>

#include "LinuxFixtures.h"
#include "platform/InstanceLock.h"

namespace calyra {
namespace {

using testing::TempTree;

// Each acquisition with this name uses the lock file kLockName + ".lock" inside the folder the
// lock code picks, as the check on the lock file in the cache-folder test shows.
constexpr const char* kLockName = "calyra-test";
// Exit codes of AcquireInChild's child process; AcquireInChild returns -1 when the child did not
// exit normally.
constexpr int kAcquired = 0;
constexpr int kRefused = 1;

// Sets or removes one environment variable for one test.
class ScopedVariable {
 public:
  // The old value is copied into saved_ before setenv runs, because a later setenv may overwrite
  // the storage that getenv's pointer refers to. A null value unsets the variable for the object's
  // lifetime.
  ScopedVariable(const char* name, const char* value) : name_(name) {
    if (const char* old = std::getenv(name)) saved_ = old;
    hadValue_ = std::getenv(name) != nullptr;
    if (value) {
      setenv(name, value, 1);
    } else {
      unsetenv(name);
    }
  }
  // Puts back the saved value, or unsets the variable if it had none when the object was built.
  ~ScopedVariable() {
    if (hadValue_) {
      setenv(name_, saved_.c_str(), 1);
    } else {
      unsetenv(name_);
    }
  }
  ScopedVariable(const ScopedVariable&) = delete;
  ScopedVariable& operator=(const ScopedVariable&) = delete;

 private:
  // Only the pointer is kept, so the name must outlive the object; string literals do.
  const char* name_;
  std::string saved_;
  bool hadValue_ = false;
};

// A null value unsets XDG_RUNTIME_DIR, so the lock falls back to a folder in the user's cache.
class RuntimeDirectory : public ScopedVariable {
 public:
  explicit RuntimeDirectory(const char* value) : ScopedVariable("XDG_RUNTIME_DIR", value) {}
};

// Runs a shell command as the user nobody, as another local user would.
bool AsNobody(const std::string& command) {
  // The command is wrapped in single quotes, so it must not contain one. setpriv switches to user
  // nobody and group nogroup and drops the supplementary groups.
  const std::string line =
      "setpriv --reuid=nobody --regid=nogroup --clear-groups sh -c '" + command + "'";
  // A system status of 0 means the shell ran and exited with 0; a missing setpriv or a failing
  // command gives false.
  return std::system(line.c_str()) == 0;
}

// Another process's attempt, as a second instance would make it.
int AcquireInChild() {
  const pid_t child = fork();
  // _exit skips the atexit handlers and the stdio buffers the child inherited from the parent.
  if (child == 0) _exit(TryAcquireInstanceLock(kLockName) ? kAcquired : kRefused);
  int status = 0;
  waitpid(child, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

TEST(LinuxInstanceLock, HeldUntilReleased) {
  TempTree tree;
  RuntimeDirectory runtime(tree.Root().c_str());
  auto lock = TryAcquireInstanceLock(kLockName);
  ASSERT_NE(lock, nullptr);
  EXPECT_EQ(AcquireInChild(), kRefused);
  // While the first handle lives, a second attempt in the same process is refused as well.
  EXPECT_EQ(TryAcquireInstanceLock(kLockName), nullptr);
  lock.reset();
  EXPECT_EQ(AcquireInChild(), kAcquired);
  // The returned handle is a temporary that dies at the end of the statement, so the lock is
  // released again.
  EXPECT_NE(TryAcquireInstanceLock(kLockName), nullptr);
}

TEST(LinuxInstanceLock, WithoutARuntimeDirectoryTakesAPrivateFolderInTheUsersOwnCache) {
  TempTree tree;
  RuntimeDirectory runtime(nullptr);
  struct Case {
    std::string cacheHome;  // empty: unset
    std::string home;
    std::string expectedFolder;
  };
  // The three cases: cache home unset uses HOME/.cache, an absolute XDG_CACHE_HOME is used as
  // given, and a relative one is ignored in favour of HOME/.cache.
  const Case cases[] = {
      {"", tree.Path("home"), tree.Path("home/.cache/calyra")},
      {tree.Path("cache"), tree.Path("home"), tree.Path("cache/calyra")},
      {"relative/cache", tree.Path("home"), tree.Path("home/.cache/calyra")},
  };
  // Only home exists beforehand; .cache/calyra beneath it must be created by the lock code.
  tree.MakeDirectory("home");
  for (const Case& entry : cases) {
    SCOPED_TRACE(entry.expectedFolder);
    ScopedVariable cacheHome("XDG_CACHE_HOME",
                             entry.cacheHome.empty() ? nullptr : entry.cacheHome.c_str());
    ScopedVariable home("HOME", entry.home.c_str());
    std::string why;
    // lock lives until the end of the iteration, so the child's attempt and the second attempt
    // below meet a held lock.
    const auto lock = TryAcquireInstanceLock(kLockName, &why);
    ASSERT_NE(lock, nullptr) << why;
    EXPECT_EQ(why, "");
    struct stat info;
    // lstat rather than stat, so a symbolic link in the folder's place fails the S_ISDIR check.
    ASSERT_EQ(lstat(entry.expectedFolder.c_str(), &info), 0);
    EXPECT_TRUE(S_ISDIR(info.st_mode));
    EXPECT_EQ(info.st_mode & 0777, 0700u);
    EXPECT_TRUE(std::filesystem::exists(entry.expectedFolder + "/" + kLockName + ".lock"));
    EXPECT_EQ(AcquireInChild(), kRefused);
    std::string held;
    EXPECT_EQ(TryAcquireInstanceLock(kLockName, &held), nullptr);
    EXPECT_EQ(held, "") << "held by another is not a folder fault";
  }
}

// Another user plants the lock folder, or a link in its place, before the first start.
TEST(LinuxInstanceLock, AFolderOrLinkAnotherUserPlantedIsReportedAsUnusable) {
  if (geteuid() != 0) GTEST_SKIP() << "planting as another user needs root";
  TempTree tree;
  RuntimeDirectory runtime(nullptr);
  tree.MakeDirectory("shared");
  // A sticky, world-writable folder like /tmp lets nobody plant entries in it. The root gets 0755
  // because mkdtemp creates it 0700, which nobody could not enter.
  ASSERT_EQ(chmod(tree.Path("shared").c_str(), 01777), 0);
  ASSERT_EQ(chmod(tree.Root().c_str(), 0755), 0);
  ScopedVariable cacheHome("XDG_CACHE_HOME", tree.Path("shared").c_str());
  const std::string folder = tree.Path("shared/calyra");
  const struct {
    std::string plant;
    const char* expected;
  } cases[] = {
      {"mkdir -m 0777 " + folder, "belongs to another user (uid 65534)"},
      {"mkdir -m 0777 " + tree.Path("shared/elsewhere") + " && ln -s " +
           tree.Path("shared/elsewhere") + " " + folder,
       "is a link that belongs to another user (uid 65534)"},
  };
  for (const auto& entry : cases) {
    SCOPED_TRACE(entry.plant);
    // Running as root, the test can remove what the previous case planted as nobody.
    std::filesystem::remove_all(folder);
    std::filesystem::remove_all(tree.Path("shared/elsewhere"));
    if (!AsNobody(entry.plant)) GTEST_SKIP() << "cannot run a command as nobody (setpriv)";
    std::string why;
    ::testing::internal::CaptureStderr();
    EXPECT_EQ(TryAcquireInstanceLock(kLockName, &why), nullptr);
    const std::string err = ::testing::internal::GetCapturedStderr();
    // The reason names the folder and the fault, and the same text also appears on standard error.
    EXPECT_NE(why.find(folder), std::string::npos) << why;
    EXPECT_NE(why.find(entry.expected), std::string::npos) << why;
    EXPECT_NE(err.find(why), std::string::npos) << err;
    // In the link case, the lock file must not appear in the folder the link points to.
    EXPECT_FALSE(std::filesystem::exists(tree.Path("shared/elsewhere/") + kLockName + ".lock"))
        << "nothing is made in the planted folder";
  }
}

TEST(LinuxInstanceLock, RefusesADirectoryThatIsASymlinkOrNotOurs) {
  TempTree tree;
  tree.MakeDirectory("real");
  // link points to real; the lock must refuse it even though the link's target is a folder of this
  // user.
  std::filesystem::create_directory_symlink(tree.Path("real"), tree.Path("link"));
  {
    RuntimeDirectory runtime(tree.Path("link").c_str());
    ::testing::internal::CaptureStderr();
    std::string why;
    EXPECT_EQ(TryAcquireInstanceLock(kLockName, &why), nullptr);
    EXPECT_NE(::testing::internal::GetCapturedStderr().find("link"), std::string::npos);
    EXPECT_NE(why, "") << "an unusable folder is not a lock held by another";
  }
  // Without root only the link case runs; the rest of the test hands a folder to another user.
  if (geteuid() != 0) return;  // handing a directory to another user needs root
  tree.MakeDirectory("foreign");
  constexpr uid_t kNobody = 65534;
  ASSERT_EQ(chown(tree.Path("foreign").c_str(), kNobody, kNobody), 0);
  RuntimeDirectory runtime(tree.Path("foreign").c_str());
  ::testing::internal::CaptureStderr();
  EXPECT_EQ(TryAcquireInstanceLock(kLockName), nullptr);
  ::testing::internal::GetCapturedStderr();
}

}  // namespace
}  // namespace calyra
