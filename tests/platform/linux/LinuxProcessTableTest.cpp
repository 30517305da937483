#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <filesystem>
#include <thread>

#include "LinuxFixtures.h"
#include "platform/ProcessTable.h"

extern char** environ;

namespace calyra {
namespace {

using testing::TempTree;

constexpr const char* kSleep = "/bin/sleep";

// Starts a copy of sleep under `name` in `tree`; its executable base name is then `name`.
pid_t StartSleeper(const TempTree& tree, const std::string& name) {
  const std::string path = tree.Path(name);
  std::filesystem::copy_file(kSleep, path);
  char seconds[] = "60";
  char* const argv[] = {const_cast<char*>(path.c_str()), seconds, nullptr};
  pid_t pid = 0;
  EXPECT_EQ(posix_spawn(&pid, path.c_str(), nullptr, nullptr, argv, environ), 0);
  return pid;
}

std::string NameOf(ProcessTable& table, pid_t pid) {
  for (const ProcessEntry& entry : table.List()) {
    if (entry.pid == pid) return entry.executableName;
  }
  return {};
}

std::vector<int> PidsNamed(ProcessTable& table, const std::string& name) {
  std::vector<int> pids;
  for (const ProcessEntry& entry : table.List()) {
    if (entry.executableName == name) pids.push_back(entry.pid);
  }
  return pids;
}

bool Exists(pid_t pid) { return kill(pid, 0) == 0 || errno != ESRCH; }

TEST(LinuxProcessTable, FindsAndEndsAChildByItsExactName) {
  TempTree tree;
  const auto table = CreateHostProcessTable();
  const pid_t lower = StartSleeper(tree, "corewl1.exe");
  const pid_t upper = StartSleeper(tree, "COREWL1.EXE");
  ASSERT_GT(lower, 0);
  ASSERT_GT(upper, 0);

  EXPECT_EQ(NameOf(*table, lower), "corewl1.exe");
  EXPECT_EQ(NameOf(*table, upper), "COREWL1.EXE");  // names are reported as they are written
  const std::vector<int> named = PidsNamed(*table, "corewl1.exe");
  EXPECT_NE(std::find(named.begin(), named.end(), lower), named.end());
  EXPECT_EQ(std::find(named.begin(), named.end(), upper), named.end());

  EXPECT_TRUE(table->Terminate(lower));
  EXPECT_FALSE(Exists(lower)) << "killed child left as a zombie";
  EXPECT_TRUE(Exists(upper));
  EXPECT_TRUE(table->Terminate(upper));
  EXPECT_FALSE(Exists(upper));
}

TEST(LinuxProcessTable, KeepsTheNameOfAnExecutableDeletedWhileRunning) {
  TempTree tree;
  const auto table = CreateHostProcessTable();
  const pid_t pid = StartSleeper(tree, "memwl.exe");
  ASSERT_GT(pid, 0);
  std::filesystem::remove(tree.Path("memwl.exe"));
  EXPECT_EQ(NameOf(*table, pid), "memwl.exe");
  EXPECT_TRUE(table->Terminate(pid));
}

TEST(LinuxProcessTable, ListsThisProcess) {
  const auto table = CreateHostProcessTable();
  EXPECT_EQ(NameOf(*table, getpid()),
            std::filesystem::read_symlink("/proc/self/exe").filename().string());
}

}  // namespace
}  // namespace calyra
