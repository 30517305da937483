// Tests of launching workload processes: lookup, refusals, command-line splitting.
#include <gtest/gtest.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "ProcessManagerTestSupport.h"
#include "orchestration/CProcessMgrCLY.h"
#include "orchestration/ProcessManager.h"

namespace calyra {
namespace {

using test::kEchoChild;
using test::Label;
using test::WaitableLog;

// Prefixes the helper child's name, so "text hi" becomes kEchoChild followed by " text hi" and
// tests supply only the child's mode and arguments.
std::string Command(const std::string& arguments) {
  return std::string(kEchoChild) + " " + arguments;
}

// The first piece a redirected launch forwards; empty when the launch failed.
std::string FirstOutput(const std::string& commandLine,
                        const WorkloadEnvironment& environment = {}) {
  WaitableLog log;
  WorkloadList list;
  // A failed launch yields the empty string, so callers cannot tell a failure from an empty first
  // piece.
  if (!StartProcess(list, 0, 0, commandLine, &log, true, true, environment)) return {};
  // Launched workloads are held stopped until released, so the child can write nothing before this
  // call.
  ReleaseWorkloads(list);
  const auto lines = log.WaitForLines(1);
  TerminateAll(list);
  // Every launch here uses CPU 0 and core 0, so cutting Label(0, 0).size() characters removes the
  // "CPU:00 CORE:00 LP:00 Process - " prefix and leaves the child's own text.
  return lines.empty() ? std::string() : lines[0].text.substr(Label(0, 0).size());
}

// The first line logged when a launch fails; code 2 gives the label followed by "ProcessMgr:
// LaunchChildProcess failed (ErrCode=2)" and a newline.
std::string ErrCodeLine(int code) {
  return Label(0, 0) + "ProcessMgr: LaunchChildProcess failed (ErrCode=" + std::to_string(code) +
         ")\n";
}

// A program that cannot be found gives two lines: the default-coloured ErrCode line, then a red
// line with the system text for errno 2, whose doubled "ProcessMgr: " prefix is part of the
// expected text.
TEST(ProcessManagerLaunch, AMissingProgramIsReportedTwiceAndNothingIsListed) {
  WaitableLog log;
  WorkloadList list;
  EXPECT_FALSE(StartProcess(list, 0, 3, "calyra_no_such_program ZXQ_KORA_CLY 1", &log, true, true));
  EXPECT_TRUE(list.empty());
  const auto lines = log.Lines();
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(lines[0].text,
            "CPU:00 CORE:03 LP:00 Process - ProcessMgr: LaunchChildProcess failed (ErrCode=2)\n");
  EXPECT_EQ(lines[0].color, LogColor::kDefault);
  EXPECT_EQ(
      lines[1].text,
      Label(0, 3) +
          "ProcessMgr: ProcessMgr: Open Process error!\n (ERR:2) - No such file or directory\n");
  EXPECT_EQ(lines[1].color, LogColor::kRed);
}

// Absolute paths, paths with any slash, and empty or all-blank commands are refused with EINVAL,
// and no workload is added to the list.
TEST(ProcessManagerLaunch, RefusesAFirstWordThatIsNotABareName) {
  for (const char* commandLine :
       {"/bin/echo hi", "./echo_child text hi", "bin/echo_child text hi", "", "  "}) {
    SCOPED_TRACE(commandLine);
    WaitableLog log;
    WorkloadList list;
    EXPECT_FALSE(StartProcess(list, 0, 0, commandLine, &log, false, true));
    EXPECT_TRUE(list.empty());
    const auto lines = log.Lines();
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines[0].text, ErrCodeLine(EINVAL));
  }
}

TEST(ProcessManagerLaunch, SplitsTheCommandLineOnBlanksAndDropsEmptyWords) {
  // Tabs and runs of spaces separate words, and leading or trailing blanks add no empty words, so
  // the child gets "text", "two", "blanks" and prints the words after "text" joined by one space.
  EXPECT_EQ(FirstOutput("  echo_child\ttext  two   blanks  "), "two blanks");
}

// A scratch folder for planted programs, with PATH and the current directory changed for the
// test and restored afterwards.
class SearchOrder : public testing::Test {
 protected:
  void SetUp() override {
    char pattern[] = "/tmp/calyra-search-XXXXXX";
    // mkdtemp rewrites the XXXXXX in place, which is why the pattern is a writable array and root_
    // is read from it afterwards.
    ASSERT_NE(mkdtemp(pattern), nullptr);
    root_ = pattern;
    std::filesystem::create_directory(root_ / "path");
    std::filesystem::create_directory(root_ / "cwd");
    // An unset PATH leaves savedPath_ empty, so TearDown unsets PATH rather than setting it to an
    // empty string.
    if (const char* path = std::getenv("PATH")) savedPath_ = path;
    savedDirectory_ = std::filesystem::current_path();
  }

  void TearDown() override {
    // The directory is restored before root_ is removed, because the test may have moved into
    // root_.
    std::filesystem::current_path(savedDirectory_);
    if (savedPath_) {
      setenv("PATH", savedPath_->c_str(), 1);
    } else {
      unsetenv("PATH");
    }
    std::filesystem::remove_all(root_);
  }

  // A shell script that prints `text`.
  void Plant(const std::filesystem::path& folder, const std::string& name,
             const std::string& text) {
    // An empty folder plants the script directly in root_.
    const std::filesystem::path file = root_ / folder / name;
    // The text sits inside single quotes in the script, so it must contain no single quote.
    std::ofstream(file) << "#!/bin/sh\nprintf '" << text << "'\n";
    // owner_all includes the execute bit, without which the script could not be started.
    std::filesystem::permissions(file, std::filesystem::perms::owner_all);
  }

  // The scratch folder made in SetUp, holding the "path" and "cwd" subfolders.
  std::filesystem::path root_;
  std::optional<std::string> savedPath_;
  std::filesystem::path savedDirectory_;
};

// The folder of this test executable, where the launcher looks first.
std::filesystem::path OwnFolder() {
  // /proc/self/exe links to the running test binary, so its parent is the folder the binary sits
  // in.
  return std::filesystem::read_symlink("/proc/self/exe").parent_path();
}

// A copy of the echo child on PATH must not replace the one beside the test binary, and programs
// reachable only through PATH or the current directory fail with ENOENT.
TEST_F(SearchOrder, OnlyBesideCalyraNeverOnPathNorInTheCurrentDirectory) {
  Plant("path", kEchoChild, "path copy");
  Plant("path", "calyra_path_probe", "found on PATH");
  // The probe lies wherever the empty, "." and relative PATH entries point from the current
  // directory.
  Plant("", "calyra_cwd_probe", "found through the current directory");
  Plant("cwd", "calyra_cwd_probe", "found through the current directory");
  // The entries are an empty one, ".", the relative "cwd", the absolute path folder and a trailing
  // empty one; with root_ as the current directory, the empty and "." entries reach
  // root_/calyra_cwd_probe and "cwd" reaches root_/cwd/calyra_cwd_probe.
  const std::string path = ":.:cwd:" + (root_ / "path").string() + ":";
  setenv("PATH", path.c_str(), 1);
  std::filesystem::current_path(root_);

  // Getting "beside calyra" rather than "path copy" shows the copy beside the test binary was run.
  EXPECT_EQ(FirstOutput(Command("text beside calyra")), "beside calyra");
  for (const char* probe : {"calyra_path_probe", "calyra_cwd_probe"}) {
    SCOPED_TRACE(probe);
    WaitableLog log;
    WorkloadList list;
    EXPECT_FALSE(StartProcess(list, 0, 0, probe, &log, true, true));
    const auto lines = log.Lines();
    ASSERT_FALSE(lines.empty());
    // Both probes fail with ENOENT, so neither PATH entries nor the current directory were
    // searched.
    EXPECT_EQ(lines[0].text, ErrCodeLine(ENOENT));
  }
}

// Added entries reach the child and override an inherited variable of the same name; without them
// the child sees the parent's value, and "<unset>" is what the child prints for a missing
// variable.
TEST(ProcessManagerLaunch, EnvironmentEntriesAreAddedToThePrograms) {
  setenv("CALYRA_PM_SHARED", "parent", 1);
  const WorkloadEnvironment environment = {{"CALYRA_PM_ADDED", "added"},
                                           {"CALYRA_PM_SHARED", "child"}};
  EXPECT_EQ(FirstOutput(Command("env CALYRA_PM_ADDED"), environment), "added");
  EXPECT_EQ(FirstOutput(Command("env CALYRA_PM_SHARED"), environment), "child");
  EXPECT_EQ(FirstOutput(Command("env CALYRA_PM_SHARED")), "parent");
  EXPECT_EQ(FirstOutput(Command("env CALYRA_PM_ADDED")), "<unset>");
  unsetenv("CALYRA_PM_SHARED");
}

TEST(ProcessManagerLaunch, ChildStartsWithNoSignalBlocked) {
  sigset_t blocked;
  sigset_t previous;
  sigemptyset(&blocked);
  sigaddset(&blocked, SIGTERM);
  sigaddset(&blocked, SIGINT);
  // SIGTERM and SIGINT are blocked in the launching thread, and the previous mask is restored
  // before the check so a failure leaves nothing blocked.
  ASSERT_EQ(pthread_sigmask(SIG_BLOCK, &blocked, &previous), 0);
  const std::string mask = FirstOutput(Command("sigmask"));
  pthread_sigmask(SIG_SETMASK, &previous, nullptr);
  // An all-zero SigBlk line from the child's status shows the launching thread's blocked signals
  // were not inherited.
  EXPECT_EQ(mask, "SigBlk:\t0000000000000000");
}

// True only when the pid can no longer be waited for (ECHILD) and no process has it (ESRCH), so an
// ended but unreaped child counts as not collected; && makes each errno check run right after its
// own failing call.
bool Collected(int pid) {
  return waitpid(pid, nullptr, WNOHANG) == -1 && errno == ECHILD && kill(pid, 0) == -1 &&
         errno == ESRCH;
}

TEST(ProcessManagerLaunch, TerminateAllEndsAndCollectsEveryProcessAndEmptiesTheList) {
  WaitableLog log;
  WorkloadList list;
  ASSERT_TRUE(StartProcess(list, 0, 0, Command("sleep"), &log, true, true));
  ASSERT_TRUE(StartProcess(list, 0, 1, Command("sleep"), &log, false, false));
  // One that ends by itself before the list is ended.
  ASSERT_TRUE(StartProcess(list, 0, 2, Command("text done"), &log, true, true));
  ASSERT_EQ(list.size(), 3u);
  ReleaseWorkloads(list);
  ASSERT_EQ(log.WaitForLines(1).size(), 1u);
  siginfo_t info{};
  // WNOWAIT waits for the third child to exit without reaping it, so TerminateAll still has to
  // collect it.
  ASSERT_EQ(waitid(P_PID, static_cast<id_t>(list[2]->processId), &info, WEXITED | WNOWAIT), 0);
  // The pids are copied now because TerminateAll empties the list.
  const std::vector<int> pids = {list[0]->processId, list[1]->processId, list[2]->processId};

  TerminateAll(list);
  EXPECT_TRUE(list.empty());
  for (const int pid : pids) EXPECT_TRUE(Collected(pid)) << "process " << pid << " left behind";
}

// The state letter of /proc/<pid>/stat: 'T' for a stopped process.
char StateOf(int pid) {
  std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
  std::string text((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
  // The command name in parentheses may itself contain spaces or ')', so the last ')' is found;
  // the state letter sits two characters after it, and '?' is returned when the file is missing or
  // too short.
  const size_t nameEnd = text.rfind(')');
  return nameEnd == std::string::npos || nameEnd + 2 >= text.size() ? '?' : text[nameEnd + 2];
}

// Waits up to a few seconds for a process to show `state`: a stop takes effect when the process
// next runs.
bool ReachesState(int pid, char state) {
  // Polls every millisecond and gives up after 5 seconds.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
  while (StateOf(pid) != state) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return true;
}

// Sums the lengths of all forwarded lines, labels included, so the total grows only when a new
// piece arrives.
size_t OutputBytes(WaitableLog& log) {
  size_t bytes = 0;
  for (const auto& line : log.Lines()) bytes += line.text.size();
  return bytes;
}

TEST(ProcessManagerLaunch, ProcessesAreHeldUntilReleasedAndHeldOnesCanBeEnded) {
  WaitableLog log;
  WorkloadList list;
  ASSERT_TRUE(StartProcess(list, 0, 0, Command("ticks"), &log, true, true));
  ASSERT_TRUE(StartProcess(list, 0, 1, Command("sleep"), &log, true, true));
  // A launched workload that has not been released shows the stopped state 'T'.
  ASSERT_TRUE(ReachesState(list[0]->processId, 'T'));
  // It may have ticked once before the stop took hold, but no more while held.
  const size_t beforeRelease = OutputBytes(log);
  // 200 ms with an unchanged byte count shows the held child did not run.
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  EXPECT_EQ(OutputBytes(log), beforeRelease) << "a held child ran";

  list[0]->ReleaseProcess();
  // Waits for one more line than is already logged, which only the released child can produce.
  EXPECT_GT(log.WaitForLines(log.Lines().size() + 1).size(), 0u);
  EXPECT_GT(OutputBytes(log), beforeRelease);

  // The sleeping one was never released.
  const int held = list[1]->processId;
  EXPECT_TRUE(ReachesState(held, 'T'));
  TerminateAll(list);
  EXPECT_TRUE(Collected(held));
}

// A core workload on processor 0 at half power, which keeps the host's load small.
constexpr const char* kCoreWorkload = "corewl1.exe ZXQ_KORA_CLY 0 0 0 1 0 50 2 0 0";

TEST(ProcessManagerLaunch, AWorkloadOutlivesTheThreadThatLaunchedIt) {
  WorkloadList list;
  // The workload is launched and released from a thread that ends soon after.
  std::thread launcher([&list] {
    ASSERT_TRUE(StartProcess(list, 0, 0, kCoreWorkload, nullptr, false, true));
    ReleaseWorkloads(list);
    // The thread ends once the workload is well under way, as a test thread does.
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
  });
  launcher.join();
  ASSERT_EQ(list.size(), 1u);
  const int pid = list[0]->processId;
  std::this_thread::sleep_for(std::chrono::seconds(1));
  const char state = StateOf(pid);
  // A second after that thread has ended the workload must still exist, being neither a zombie,
  // gone, nor unreadable.
  EXPECT_TRUE(state != 'Z' && state != 'X' && state != '?') << "state " << state;
  std::string cause;
  // HasEnded fills cause when it returns true, so the cause is printed on failure.
  EXPECT_FALSE(list[0]->HasEnded(cause)) << cause;
  TerminateAll(list);
  EXPECT_TRUE(Collected(pid));
}

TEST(ProcessManagerLaunch, ChildrenGetOnlyTheReadEndOfTheDeathWatchAndItsName) {
  // Descriptors this test was given itself may be passed on too; only the watch's are checked.
  std::istringstream descriptors(FirstOutput(Command("fds")));
  std::string watch;
  std::vector<std::string> others;
  for (std::string entry; descriptors >> entry;) {
    // Descriptor 3 is the watch; an entry such as "3:r:pipe:[7]" leaves watch as "r:pipe:[7]".
    if (entry.starts_with("3:")) {
      watch = entry.substr(2);
    } else {
      // Keeps what follows the second colon, so "4:w:pipe:[7]" gives "pipe:[7]", comparable with
      // watch.substr(2).
      others.push_back(entry.substr(entry.find(':', entry.find(':') + 1) + 1));
    }
  }
  // The watch must reach the child only as the read end of a pipe.
  ASSERT_TRUE(watch.starts_with("r:pipe:")) << watch;
  for (const std::string& target : others)
    EXPECT_NE(target, watch.substr(2)) << "a second end of the watch";
  // The child learns the watch's descriptor number through CALYRA_WATCH_FD.
  EXPECT_EQ(FirstOutput(Command("env CALYRA_WATCH_FD")), "3");
}

TEST(ProcessManagerLaunch, ProcessesThatEndByThemselvesAreReportedOnceWithHowTheyEnded) {
  WorkloadList list;
  ASSERT_TRUE(StartProcess(list, 1, 2, Command("sleep"), nullptr, false, true));
  ASSERT_TRUE(StartProcess(list, 0, 5, Command("sleep"), nullptr, false, true));
  ASSERT_TRUE(StartProcess(list, 0, 7, Command("text done"), nullptr, false, true));
  ReleaseWorkloads(list);
  const int killed = list[0]->processId;
  kill(killed, SIGKILL);
  siginfo_t info{};
  // Both ended children are waited for without reaping, so ReportEndedWorkloads still sees them as
  // ended.
  ASSERT_EQ(waitid(P_PID, static_cast<id_t>(killed), &info, WEXITED | WNOWAIT), 0);
  ASSERT_EQ(waitid(P_PID, static_cast<id_t>(list[2]->processId), &info, WEXITED | WNOWAIT), 0);

  WaitableLog log;
  ReportEndedWorkloads(list, log);
  // A second call adds nothing: each ended workload is reported once, and the still-sleeping one
  // not at all.
  ReportEndedWorkloads(list, log);
  const auto lines = log.Lines();
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(lines[0].text,
            "Workload ended unexpectedly: CPU:01 CORE:02 LP:00, signal 9 (SIGKILL)\n");
  EXPECT_EQ(lines[0].color, LogColor::kRed);
  EXPECT_EQ(lines[1].text, "Workload ended unexpectedly: CPU:00 CORE:07 LP:00, exit status 0\n");
  const std::vector<int> pids = {list[0]->processId, list[1]->processId, list[2]->processId};
  TerminateAll(list);
  for (const int pid : pids) EXPECT_TRUE(Collected(pid));
  // Processes ended by TerminateAll add no report, so the count stays at 2.
  ReportEndedWorkloads(list, log);
  EXPECT_EQ(log.Lines().size(), 2u) << "ending them is no surprise";
}

TEST(ProcessManagerLaunch, ALaunchFailureNamesTheExecutableAndWhereItWasExpected) {
  const std::string expected =
      "not found at " + (OwnFolder() / "calyra_no_such_program").string() + " or " +
      (OwnFolder().parent_path() / "libexec" / "calyra" / "calyra_no_such_program").string();
  WorkloadList list;
  // Cleared so the errno read afterwards is the one left by the failed launch.
  errno = 0;
  EXPECT_FALSE(
      StartProcess(list, 0, 0, "calyra_no_such_program ZXQ_KORA_CLY 1", nullptr, false, true));
  EXPECT_EQ(LaunchFailureLine("calyra_no_such_program ZXQ_KORA_CLY 1", errno),
            "Cannot start calyra_no_such_program: " + expected + "\n");
  // A program that was found and still could not be started gets the system's reason.
  EXPECT_EQ(LaunchFailureLine(Command("text x"), EACCES),
            "Cannot start echo_child: Permission denied\n");
  // EAGAIN is described as reaching the process limit rather than by the system's text.
  EXPECT_EQ(LaunchFailureLine("memwl.exe ZXQ_KORA_CLY 0", EAGAIN),
            "Cannot start memwl.exe: the process limit is reached\n");
}

}  // namespace
}  // namespace calyra
