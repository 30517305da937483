// Tests of a root calyra against files and processes another user planted.
// What a root calyra starts and ends while `nobody` plants files and runs processes: copies of
// calyra run on the simulated server from folders made for each test.
#include <fcntl.h>
#include <pwd.h>
#include <signal.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "orchestration/WorkloadNames.h"
#include "platform/ProcessTable.h"
#include "support/ProgramRun.h"

extern char** environ;

namespace calyra {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

constexpr const char* kSetpriv = "/usr/bin/setpriv";
constexpr const char* kSleep = "/bin/sleep";
constexpr int kWatchDescriptor = 3;

const std::map<std::string, std::string> kSimulatedServer = {{"CALYRA_PLATFORM", "simulated"},
                                                             {"CALYRA_SIM_SHAPE", "1x2x1"}};
// A TDP test of one second on both processors of the simulated server.
const std::vector<std::string> kShortRun = {"-c", "-ct", "1", "-t", "1"};

std::vector<std::string> AsNobody(const std::vector<std::string>& command) {
  std::vector<std::string> words = {"--reuid=nobody", "--regid=nogroup", "--clear-groups"};
  words.insert(words.end(), command.begin(), command.end());
  return words;
}

// Starts `command` (as `nobody` when asked) with the read end of `watch` at the death-watch
// descriptor; the caller closes its own ends afterwards, so nothing holds the watch.
pid_t SpawnWithWatch(const std::vector<std::string>& command, int watch) {
  std::vector<char*> argv;
  for (const std::string& word : command) argv.push_back(const_cast<char*>(word.c_str()));
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, watch, kWatchDescriptor);
  pid_t pid = 0;
  if (posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ) != 0) pid = 0;
  posix_spawn_file_actions_destroy(&actions);
  return pid;
}

bool Running(int pid) {
  std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
  std::string text((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
  const size_t nameEnd = text.rfind(')');
  return nameEnd != std::string::npos && nameEnd + 2 < text.size() && text[nameEnd + 2] != 'Z';
}

std::vector<int> WorkloadsOf(int controller) {
  std::vector<int> pids;
  for (const ProcessEntry& process : CreateHostProcessTable()->List()) {
    if (process.parentPid == controller && process.executableName == kCoreWorkload1) {
      pids.push_back(process.pid);
    }
  }
  return pids;
}

// A folder of the test's own, which every user may enter, with bin/ for the copies of calyra.
class RootCalyra : public testing::Test {
 protected:
  void SetUp() override {
    if (geteuid() != 0) GTEST_SKIP() << "a root calyra needs root";
    if (access(kSetpriv, X_OK) != 0 || getpwnam("nobody") == nullptr) {
      GTEST_SKIP() << "needs setpriv and the user nobody";
    }
    char pattern[] = "/tmp/calyra-root-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    root_ = pattern;
    fs::permissions(root_, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                               fs::perms::others_read | fs::perms::others_exec);
    fs::create_directory(root_ / "bin");
  }

  void TearDown() override {
    if (!root_.empty()) fs::remove_all(root_);
  }

  // A copy of the build's `name` at `to`, with `mode`.
  static void Copy(const std::string& name, const fs::path& to, fs::perms mode) {
    fs::create_directories(to.parent_path());
    fs::copy_file(fs::path(test::BinaryDirectory()) / name, to);
    fs::permissions(to, mode);
  }

  fs::path root_;
};

constexpr fs::perms kRunnable = fs::perms::owner_all | fs::perms::group_read |
                                fs::perms::group_exec | fs::perms::others_read |
                                fs::perms::others_exec;

// PATH and the current directory are never searched, and a root run refuses a workload that
// others could have changed; it says which file it expected where, or which it refused.
TEST_F(RootCalyra, StartsNoWorkloadFromPathNorOneOthersCouldChange) {
  // nobody's own folder on PATH, with a corewl1.exe that leaves a mark when it runs.
  const fs::path planted = root_ / "planted";
  const fs::path mark = planted / "ran";
  fs::create_directory(planted);
  ASSERT_EQ(chown(planted.c_str(), getpwnam("nobody")->pw_uid, getpwnam("nobody")->pw_gid), 0);
  const std::string script = "printf '#!/bin/sh\\ntouch " + mark.string() +
                             "\\nexec sleep 30\\n' > " + (planted / kCoreWorkload1).string() +
                             " && chmod 755 " + (planted / kCoreWorkload1).string();
  ASSERT_EQ(test::RunProgram(kSetpriv, AsNobody({"/bin/sh", "-c", script}), {}).exitStatus, 0);
  const std::string path = planted.string() + ":" + getenv("PATH");

  const fs::path bin = root_ / "bin";
  const fs::path installed = root_ / "libexec" / "calyra";
  Copy("calyra", bin / "calyra", kRunnable);
  struct Case {
    const char* what;
    fs::path workload;  // the corewl1.exe beside or installed; none when empty
    fs::perms mode;
    std::string line;
  };
  const Case cases[] = {
      {"only on PATH",
       {},
       kRunnable,
       "Cannot start corewl1.exe: not found at " + (bin / kCoreWorkload1).string() + " or " +
           (installed / kCoreWorkload1).string() + "\n"},
      {"beside calyra, writable by its group", bin / kCoreWorkload1,
       kRunnable | fs::perms::group_write,
       "Cannot start corewl1.exe: " + (bin / kCoreWorkload1).string() +
           " is writable by its group or others; a root calyra runs only workloads that no one "
           "but root and calyra's owner can change\n"},
      {"installed, writable by everyone", installed / kCoreWorkload1,
       kRunnable | fs::perms::others_write,
       "Cannot start corewl1.exe: " + (installed / kCoreWorkload1).string() +
           " is writable by its group or others; a root calyra runs only workloads that no one "
           "but root and calyra's owner can change\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    if (!c.workload.empty()) Copy(kCoreWorkload1, c.workload, c.mode);
    std::map<std::string, std::string> environment = kSimulatedServer;
    environment["PATH"] = path;
    const test::ProgramResult run =
        test::RunProgram((bin / "calyra").string(), kShortRun, environment);
    EXPECT_NE(run.out.find("StartProcess() failed.\n" + c.line), std::string::npos) << run.out;
    EXPECT_FALSE(fs::exists(mark)) << "nobody's program ran as root";
    if (!c.workload.empty()) fs::remove(c.workload);
  }
}

// A second start ends only this user's workloads whose controller is gone: a renamed copy of
// calyra keeps its workloads, and nobody's process of a workload name lives on.
TEST_F(RootCalyra, ASecondStartEndsOnlyItsUsersLeftovers) {
  Copy("calyra", root_ / "bin" / "calyra-1.3", kRunnable);
  Copy(kCoreWorkload1, root_ / "bin" / kCoreWorkload1, kRunnable);
  // Stand-ins named like a workload whose watch nobody holds: nobody's, and root's own leftover.
  const fs::path standIn = root_ / "sleeper" / kCoreWorkload1;
  fs::create_directories(standIn.parent_path());
  fs::copy_file(kSleep, standIn);
  fs::permissions(standIn, kRunnable);
  int watch[2];
  ASSERT_EQ(pipe2(watch, O_CLOEXEC), 0);
  std::vector<std::string> nobodysCommand = AsNobody({standIn.string(), "60"});
  nobodysCommand.insert(nobodysCommand.begin(), kSetpriv);
  const pid_t nobodys = SpawnWithWatch(nobodysCommand, watch[0]);
  const pid_t leftover = SpawnWithWatch({standIn.string(), "60"}, watch[0]);
  close(watch[0]);
  close(watch[1]);
  ASSERT_GT(nobodys, 0);
  ASSERT_GT(leftover, 0);

  std::map<std::string, std::string> environment = kSimulatedServer;
  const test::SpawnedProgram renamed = test::SpawnProgram(
      (root_ / "bin" / "calyra-1.3").string(), {"-c", "-ct", "1", "-t", "60"}, environment, false);
  ASSERT_GT(renamed.pid, 0);
  std::vector<int> workloads;
  for (auto deadline = std::chrono::steady_clock::now() + 15s;
       workloads.size() < 2 && std::chrono::steady_clock::now() < deadline;
       std::this_thread::sleep_for(100ms)) {
    workloads = WorkloadsOf(renamed.pid);
  }
  EXPECT_EQ(workloads.size(), 2u) << "the renamed copy started its workloads";

  const test::ProgramResult second = test::RunProgram(
      (fs::path(test::BinaryDirectory()) / "calyra").string(), {"-c", "-ct", "0"}, environment);
  EXPECT_EQ(second.exitStatus, 0) << second.out << second.err;

  for (const int workload : workloads) EXPECT_TRUE(Running(workload)) << "pid " << workload;
  EXPECT_TRUE(Running(nobodys)) << "nobody's process was ended";
  EXPECT_FALSE(Running(leftover)) << "root's own leftover was kept";

  kill(renamed.pid, SIGINT);
  waitpid(renamed.pid, nullptr, 0);
  close(renamed.out);
  for (const pid_t pid : {nobodys, leftover}) {
    kill(pid, SIGKILL);
    waitpid(pid, nullptr, 0);
  }
}

}  // namespace
}  // namespace calyra
