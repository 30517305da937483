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

constexpr const char* kLockName = "calyra-test";
constexpr int kAcquired = 0;
constexpr int kRefused = 1;

// Points XDG_RUNTIME_DIR somewhere else for one test.
class RuntimeDirectory {
 public:
  explicit RuntimeDirectory(const char* value) {
    if (const char* old = std::getenv("XDG_RUNTIME_DIR")) saved_ = old;
    hadValue_ = std::getenv("XDG_RUNTIME_DIR") != nullptr;
    if (value) {
      setenv("XDG_RUNTIME_DIR", value, 1);
    } else {
      unsetenv("XDG_RUNTIME_DIR");
    }
  }
  ~RuntimeDirectory() {
    if (hadValue_) {
      setenv("XDG_RUNTIME_DIR", saved_.c_str(), 1);
    } else {
      unsetenv("XDG_RUNTIME_DIR");
    }
  }

 private:
  std::string saved_;
  bool hadValue_ = false;
};

// Another process's attempt, as a second instance would make it.
int AcquireInChild() {
  const pid_t child = fork();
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
  EXPECT_EQ(TryAcquireInstanceLock(kLockName), nullptr);
  lock.reset();
  EXPECT_EQ(AcquireInChild(), kAcquired);
  EXPECT_NE(TryAcquireInstanceLock(kLockName), nullptr);
}

TEST(LinuxInstanceLock, FallsBackToAPrivateDirectoryInTmp) {
  RuntimeDirectory runtime(nullptr);
  const auto lock = TryAcquireInstanceLock(kLockName);
  ASSERT_NE(lock, nullptr);
  struct stat info;
  const std::string directory = "/tmp/calyra-" + std::to_string(geteuid());
  ASSERT_EQ(lstat(directory.c_str(), &info), 0);
  EXPECT_TRUE(S_ISDIR(info.st_mode));
  EXPECT_EQ(info.st_mode & 0777, 0700u);
  EXPECT_EQ(AcquireInChild(), kRefused);
  std::filesystem::remove(directory + "/" + kLockName + ".lock");
}

TEST(LinuxInstanceLock, RefusesADirectoryThatIsASymlinkOrNotOurs) {
  TempTree tree;
  tree.MakeDirectory("real");
  std::filesystem::create_directory_symlink(tree.Path("real"), tree.Path("link"));
  {
    RuntimeDirectory runtime(tree.Path("link").c_str());
    ::testing::internal::CaptureStderr();
    EXPECT_EQ(TryAcquireInstanceLock(kLockName), nullptr);
    EXPECT_NE(::testing::internal::GetCapturedStderr().find("link"), std::string::npos);
  }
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
