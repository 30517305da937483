// Tests of the Linux process table: finding, describing and ending processes.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <filesystem>
#include <thread>

#include "LinuxFixtures.h"
#include "platform/ProcessLauncher.h"
#include "platform/ProcessTable.h"

// The environment handed to each spawned sleeper.
extern char** environ;

namespace calyra {
namespace {

using testing::TempTree;

constexpr const char* kSleep = "/bin/sleep";

// Starts a copy of sleep under `name` in `tree`; its executable base name is then `name`. With a
// `watch`, the child finds it at the death-watch descriptor.
pid_t StartSleeper(const TempTree& tree, const std::string& name, int watch = -1) {
  const std::string path = tree.Path(name);
  // The copy gives the process the executable name under test. copy_file throws if the target
  // exists, so each name can be started once per tree.
  std::filesystem::copy_file(kSleep, path);
  // A writable array, because argv takes non-const char pointers.
  char seconds[] = "60";
  char* const argv[] = {const_cast<char*>(path.c_str()), seconds, nullptr};
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  // The pipe end is opened O_CLOEXEC, but the copy dup2 makes at kDeathWatchDescriptor does not
  // carry that flag, so it survives into sleep.
  if (watch >= 0) posix_spawn_file_actions_adddup2(&actions, watch, kDeathWatchDescriptor);
  pid_t pid = 0;
  // This is EXPECT rather than ASSERT because the function returns a value; on failure pid stays
  // 0, which the callers' ASSERT_GT catches.
  EXPECT_EQ(posix_spawn(&pid, path.c_str(), &actions, nullptr, argv, environ), 0);
  posix_spawn_file_actions_destroy(&actions);
  return pid;
}

// Each call lists the table afresh; a pid that is not listed gives a default ProcessEntry.
ProcessEntry EntryOf(ProcessTable& table, pid_t pid) {
  for (const ProcessEntry& entry : table.List()) {
    if (entry.pid == pid) return entry;
  }
  return {};
}

std::string NameOf(ProcessTable& table, pid_t pid) { return EntryOf(table, pid).executableName; }

std::vector<int> PidsNamed(ProcessTable& table, const std::string& name) {
  std::vector<int> pids;
  for (const ProcessEntry& entry : table.List()) {
    if (entry.executableName == name) pids.push_back(entry.pid);
  }
  return pids;
}

// EPERM still means the pid exists, and so does an unreaped zombie, since kill(pid, 0) succeeds on
// one.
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
  // The match is exact, so the upper-case copy is not found under the lower-case name.
  const std::vector<int> named = PidsNamed(*table, "corewl1.exe");
  EXPECT_NE(std::find(named.begin(), named.end(), lower), named.end());
  EXPECT_EQ(std::find(named.begin(), named.end(), upper), named.end());

  EXPECT_TRUE(table->Terminate(EntryOf(*table, lower)));
  // Because a zombie counts as existing, this passes only once the killed child has been reaped.
  EXPECT_FALSE(Exists(lower)) << "killed child left as a zombie";
  EXPECT_TRUE(Exists(upper));
  EXPECT_TRUE(table->Terminate(EntryOf(*table, upper)));
  EXPECT_FALSE(Exists(upper));
}

TEST(LinuxProcessTable, KeepsTheNameOfAnExecutableDeletedWhileRunning) {
  TempTree tree;
  const auto table = CreateHostProcessTable();
  const pid_t pid = StartSleeper(tree, "memwl.exe");
  ASSERT_GT(pid, 0);
  // The executable is removed while it runs, yet the reported name must stay the same.
  std::filesystem::remove(tree.Path("memwl.exe"));
  EXPECT_EQ(NameOf(*table, pid), "memwl.exe");
  EXPECT_TRUE(table->Terminate(EntryOf(*table, pid)));
}

// The sweep needs to know whose a process is, which pipe it watches and who holds that pipe.
TEST(LinuxProcessTable, ListsTheUserTheStartAndTheDeathWatchOfAProcess) {
  TempTree tree;
  const auto table = CreateHostProcessTable();
  int watch[2];
  // With O_CLOEXEC, the unwatched sleeper does not inherit either end of the pipe; only the
  // watched one gets the read end, through the dup2.
  ASSERT_EQ(pipe2(watch, O_CLOEXEC), 0);
  const pid_t watched = StartSleeper(tree, "corewl2.exe", watch[0]);
  const pid_t unwatched = StartSleeper(tree, "memwl.exe");
  ASSERT_GT(watched, 0);
  ASSERT_GT(unwatched, 0);

  const ProcessEntry entry = EntryOf(*table, watched);
  EXPECT_EQ(entry.parentPid, getpid());
  EXPECT_EQ(entry.userId, getuid());
  EXPECT_EQ(table->OwnUserId(), getuid());
  // Pid 1 started before this child, so the child's start time is later.
  EXPECT_GT(entry.startTime, EntryOf(*table, 1).startTime);
  EXPECT_NE(entry.deathWatch, 0u);
  // A process without the watch descriptor reports 0.
  EXPECT_EQ(EntryOf(*table, unwatched).deathWatch, 0u);
  std::vector<uint64_t> pipes;
  ASSERT_TRUE(table->OpenPipes(getpid(), pipes));
  // This process holds both ends of the pipe, so the pipe's identifier appears among its open
  // pipes.
  EXPECT_NE(std::find(pipes.begin(), pipes.end(), entry.deathWatch), pipes.end());
  close(watch[0]);
  close(watch[1]);
  ASSERT_TRUE(table->OpenPipes(getpid(), pipes));
  // After both ends are closed here, the pipe is no longer among this process's open pipes,
  // although the sleeper still holds the read end.
  EXPECT_EQ(std::find(pipes.begin(), pipes.end(), entry.deathWatch), pipes.end());
  // Pid 0 gives false.
  EXPECT_FALSE(table->OpenPipes(0, pipes));

  EXPECT_TRUE(table->Terminate(entry));
  EXPECT_TRUE(table->Terminate(EntryOf(*table, unwatched)));
}

// A pid that has come to another process since it was listed is not signalled.
TEST(LinuxProcessTable, EndsOnlyTheProcessThatWasListed) {
  TempTree tree;
  const auto table = CreateHostProcessTable();
  const pid_t pid = StartSleeper(tree, "corewl1.exe");
  ASSERT_GT(pid, 0);
  ProcessEntry earlier = EntryOf(*table, pid);
  ASSERT_EQ(earlier.pid, pid);
  // A different start time stands for a pid that now belongs to another process, so Terminate must
  // refuse it and leave the sleeper running.
  --earlier.startTime;
  EXPECT_FALSE(table->Terminate(earlier));
  EXPECT_TRUE(Exists(pid));
  // A default entry is refused too.
  EXPECT_FALSE(table->Terminate(ProcessEntry{}));
  EXPECT_TRUE(table->Terminate(EntryOf(*table, pid)));
  EXPECT_FALSE(Exists(pid));
}

TEST(LinuxProcessTable, ListsThisProcess) {
  const auto table = CreateHostProcessTable();
  // The process's own name must match the base name of the /proc/self/exe link.
  EXPECT_EQ(NameOf(*table, getpid()),
            std::filesystem::read_symlink("/proc/self/exe").filename().string());
}

}  // namespace
}  // namespace calyra
