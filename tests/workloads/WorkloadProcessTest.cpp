// Tests that start workload processes; they share the project-wide workload_processes lock.
#include <fcntl.h>
#include <grp.h>
#include <pwd.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <sstream>
#include <thread>

#include "WorkloadProcess.h"

namespace calyra::workloads::testing {
namespace {

constexpr int kSpawnFailed = 127;
constexpr int kWatchDescriptor = 3;

std::vector<std::string> CoreArgs(int mode, int level, int test, int group, int bit,
                                  int index = 0) {
  return {"ZXQ_KORA_CLY",
          std::to_string(mode),
          "0",
          std::to_string(index),
          "2",
          "0",
          std::to_string(level),
          std::to_string(test),
          std::to_string(group),
          std::to_string(bit)};
}

std::vector<std::string> MemArgs(int bit0, int bit1, const std::string& tail) {
  std::vector<std::string> args{"ZXQ_KORA_CLY",
                                "-cpu",
                                "0",
                                "-core",
                                "0",
                                "-smt",
                                "1",
                                "-grp0",
                                "0",
                                "-msk0",
                                std::to_string(bit0),
                                "-grp1",
                                "0",
                                "-msk1",
                                std::to_string(bit1)};
  std::istringstream words(tail);
  for (std::string word; words >> word;) args.push_back(word);
  return args;
}

bool HostHasTwoProcessors() {
  const std::vector<int> mine = AffinityOf(0);
  return std::count(mine.begin(), mine.end(), 0) == 1 &&
         std::count(mine.begin(), mine.end(), 1) == 1;
}

TEST(WorkloadProcesses, MalformedCommandLinesExitWithStatusTwoAndOneLine) {
  struct Case {
    const char* executable;
    std::vector<std::string> args;
  };
  const Case cases[] = {
      {"corewl1.exe", {}},
      {"corewl2.exe", {"ZXQ_KORA_CLY", "0", "0", "0", "2", "0", "100", "9", "0", "0"}},
      {"corewl2.exe", {"\xff\xfe", "%s%n", ""}},
      {"memwl.exe",
       MemArgs(0, 1, "-extreme 0 -bw 0 -bwint 0 -memsz 1 -time 1 -delay 0 -stride 96 -rd")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.executable);
    WorkloadProcess process(c.executable, c.args);
    EXPECT_EQ(process.WaitForExit(), 2);
    const std::string& errors = process.Errors();
    EXPECT_EQ(std::count(errors.begin(), errors.end(), '\n'), 1) << errors;
    EXPECT_EQ(process.Output(), "");
  }
}

TEST(WorkloadProcesses, PinsToGroupTimesSixtyFourPlusBitOrSaysItRunsUnpinned) {
  if (!HostHasTwoProcessors()) GTEST_SKIP() << "needs processors 0 and 1";
  WorkloadProcess pinned("corewl1.exe", CoreArgs(0, 100, 1, 0, 1));
  ASSERT_TRUE(pinned.WaitForOutput("TDP test"));
  EXPECT_EQ(AffinityOf(pinned.Pid()), std::vector<int>{1});
  EXPECT_EQ(pinned.Output().find("unpinned"), std::string::npos);

  // Group 3 bit 5 is processor 197, which this host does not have.
  WorkloadProcess missing("corewl2.exe", CoreArgs(0, 100, 3, 3, 5));
  ASSERT_TRUE(missing.WaitForOutput("core AVX test"));
  EXPECT_NE(missing.Output().find("processor 197 (group 3, bit 5) does not exist"),
            std::string::npos);
  EXPECT_EQ(AffinityOf(missing.Pid()), AffinityOf(0));
}

// The nice value of a thread, field 19 of its stat line.
int NiceOf(pid_t task) {
  std::ifstream stat("/proc/" + std::to_string(task) + "/stat");
  std::string line;
  std::getline(stat, line);
  std::istringstream fields(line.substr(line.rfind(')') + 2));
  std::string field;
  for (int f = 3; f <= 19; ++f) fields >> field;
  return std::stoi(field);
}

TEST(WorkloadProcesses, GiveBackTheControllersRaisedPriority) {
  errno = 0;
  const int ownNice = getpriority(PRIO_PROCESS, 0);
  if (setpriority(PRIO_PROCESS, 0, -5) != 0) GTEST_SKIP() << "raising a priority needs root";
  WorkloadProcess core("corewl1.exe", CoreArgs(0, 100, 1, 0, 0));
  WorkloadProcess memory("memwl.exe", MemArgs(0, 1,
                                              "-extreme 0 -bw 0 -bwint 0 -memsz 8 -time 0 "
                                              "-delay 0 -stride 64 -rd"));
  setpriority(PRIO_PROCESS, 0, ownNice);
  ASSERT_TRUE(core.WaitForOutput("TDP test"));
  ASSERT_TRUE(memory.WaitForOutput("touched"));
  for (const pid_t pid : {core.Pid(), memory.Pid()}) {
    for (const auto& task :
         std::filesystem::directory_iterator("/proc/" + std::to_string(pid) + "/task")) {
      const pid_t thread = std::stoi(task.path().filename());
      EXPECT_EQ(NiceOf(thread), 0) << "thread " << thread << " of " << pid;
    }
  }
}

TEST(WorkloadProcesses, MemoryWorkloadRunsOneThreadPerProcessorOfTheCore) {
  if (!HostHasTwoProcessors()) GTEST_SKIP() << "needs processors 0 and 1";
  const std::string tail = "-extreme 0 -bw 0 -bwint 0 -memsz 8 -time 0 -delay 0 -stride 64 -rd";
  WorkloadProcess two("memwl.exe", MemArgs(0, 1, tail));
  ASSERT_TRUE(two.WaitForOutput("touched 2 x 8 MB"));
  std::vector<std::vector<int>> threads;
  for (const auto& task :
       std::filesystem::directory_iterator("/proc/" + std::to_string(two.Pid()) + "/task")) {
    threads.push_back(AffinityOf(std::stoi(task.path().filename())));
  }
  EXPECT_EQ(std::count(threads.begin(), threads.end(), std::vector<int>{0}), 1);
  EXPECT_EQ(std::count(threads.begin(), threads.end(), std::vector<int>{1}), 1);

  WorkloadProcess one("memwl.exe", MemArgs(1, 1, tail));
  EXPECT_TRUE(one.WaitForOutput("touched 1 x 8 MB"));
}

TEST(WorkloadProcesses, TimedMemoryRunsReportTouchBandwidthAndRates) {
  WorkloadProcess readWrite(
      "memwl.exe",
      MemArgs(
          0, 1,
          "-extreme 0 -bw 1 -bwint 1 -memsz 16 -time 2 -delay 0 -stride 64 -d1 -rw -rp 30 -wp 70"));
  EXPECT_EQ(readWrite.WaitForExit(), 0) << readWrite.Errors();
  const std::string& output = readWrite.Output();
  EXPECT_NE(output.find("read/write test"), std::string::npos) << output;
  EXPECT_NE(output.find("touched 2 x 16 MB in "), std::string::npos);
  EXPECT_NE(output.find("memwl: bandwidth "), std::string::npos);
  EXPECT_NE(output.find("MB/s (read "), std::string::npos);

  WorkloadProcess extended(
      "memwl.exe",
      MemArgs(0, 0, "-extreme 1 -bw 0 -bwint 0 -memsz 4 -time 1 -delay 0 -stride 64 -d2 -rd"));
  EXPECT_EQ(extended.WaitForExit(), 0) << extended.Errors();
  EXPECT_NE(extended.Output().find("passes verified, 0 mismatches"), std::string::npos)
      << extended.Output();
  EXPECT_EQ(extended.Output().find("mismatch at"), std::string::npos);
}

// Processor time of the workload over a stretch of wall time.
double BusyShare(pid_t pid, std::chrono::milliseconds span) {
  const double before = CpuSeconds(pid);
  const auto start = std::chrono::steady_clock::now();
  std::this_thread::sleep_for(span);
  const double wall =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  return (CpuSeconds(pid) - before) / wall;
}

TEST(WorkloadProcesses, PowerLevelSetsTheShareOfProcessorTime) {
  struct Case {
    int level;
    double low;
    double high;
  };
  // Generous lower bounds: other programs may share the processors. The upper bound at level 50
  // is what shows a workload that ignores its level.
  const Case cases[] = {{50, 0.25, 0.62}, {100, 0.3, 1.05}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.level);
    WorkloadProcess process("corewl1.exe", CoreArgs(0, c.level, 2, 0, 0));
    ASSERT_TRUE(process.WaitForOutput("core power level test"));
    const double share = BusyShare(process.Pid(), 1500ms);
    EXPECT_GE(share, c.low);
    EXPECT_LE(share, c.high);
  }
}

TEST(WorkloadProcesses, EndsWhenItsParentDies) {
  // Orphans come to this process, so that it can see how the workload ended.
  ASSERT_EQ(prctl(PR_SET_CHILD_SUBREAPER, 1), 0);
  OutputPipe workloadOutput;
  int pidPipe[2];
  ASSERT_EQ(pipe(pidPipe), 0);
  const pid_t parent = fork();
  ASSERT_GE(parent, 0);
  if (parent == 0) {
    const pid_t workload = SpawnWorkload("corewl1.exe", CoreArgs(0, 100, 1, 0, 0),
                                         workloadOutput.WriteEnd(), STDERR_FILENO);
    (void)!write(pidPipe[1], &workload, sizeof(workload));
    pause();  // until the test kills this stand-in controller
    _exit(0);
  }
  close(pidPipe[1]);
  workloadOutput.CloseWriteEnd();
  pid_t workload = -1;
  ASSERT_EQ(read(pidPipe[0], &workload, sizeof(workload)), static_cast<ssize_t>(sizeof(workload)));
  close(pidPipe[0]);
  ASSERT_GT(workload, 0);
  ASSERT_TRUE(workloadOutput.WaitFor("TDP test", 10s));

  kill(parent, SIGKILL);
  EXPECT_EQ(WaitForExit(parent, 5s), 128 + SIGKILL);
  const int status = WaitForExit(workload, 5s);
  if (status < 0) kill(workload, SIGKILL);
  EXPECT_EQ(status, 128 + SIGKILL);
  prctl(PR_SET_CHILD_SUBREAPER, 0);
}

// The state letter of /proc/<pid>/stat: 'T' for a stopped process.
char StateOf(pid_t pid) {
  std::ifstream file("/proc/" + std::to_string(pid) + "/stat");
  std::string stat((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
  const std::size_t close = stat.rfind(')');
  return close == std::string::npos || close + 2 >= stat.size() ? '?' : stat[close + 2];
}

bool ReachesState(pid_t pid, char state) {
  const auto deadline = std::chrono::steady_clock::now() + 5s;
  while (StateOf(pid) != state) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(1ms);
  }
  return true;
}

// A stand-in controller, forked, launches a workload as calyra does: from a thread that then
// ends, holding the write end of a death watch whose read end is at descriptor 3 of the workload.
// It waits until the test kills it. `spawn` runs on that thread and returns the workload's pid.
struct StandInController {
  pid_t controller = -1;
  pid_t workload = -1;
};

StandInController StartStandInController(OutputPipe& workloadOutput,
                                         const std::function<pid_t()>& spawn) {
  StandInController started;
  int pidPipe[2];
  if (pipe(pidPipe) != 0) return started;
  started.controller = fork();
  if (started.controller == 0) {
    int watch[2];
    if (pipe2(watch, O_CLOEXEC) != 0 || dup2(watch[0], 3) != 3) _exit(1);
    pid_t workload = -1;
    std::thread([&] { workload = spawn(); }).join();
    (void)!write(pidPipe[1], &workload, sizeof(workload));
    pause();  // until the test kills this stand-in controller
    _exit(0);
  }
  close(pidPipe[1]);
  workloadOutput.CloseWriteEnd();
  if (started.controller > 0 &&
      read(pidPipe[0], &started.workload, sizeof(started.workload)) != sizeof(started.workload)) {
    started.workload = -1;
  }
  close(pidPipe[0]);
  return started;
}

// The workload outlives the thread that launched it, and ends once its controller process is gone;
// a workload held stopped at that moment ends as soon as it is let run. A terminal's Ctrl-C or
// hang-up and a service manager's stop reach the whole process group: the workload leaves them to
// its controller.
TEST(WorkloadProcesses, LivesAsLongAsItsControllerProcessWhicheverThreadLaunchedIt) {
  ASSERT_EQ(prctl(PR_SET_CHILD_SUBREAPER, 1), 0);
  for (const bool held : {false, true}) {
    SCOPED_TRACE(held ? "held" : "running");
    OutputPipe workloadOutput;
    const auto [controller, workload] = StartStandInController(workloadOutput, [&] {
      return SpawnWorkload("corewl1.exe", CoreArgs(0, 50, 2, 0, 0), workloadOutput.WriteEnd(),
                           STDERR_FILENO, {"CALYRA_WATCH_FD=3"});
    });
    ASSERT_GT(controller, 0);
    ASSERT_GT(workload, 0);
    ASSERT_TRUE(workloadOutput.WaitFor("core power level test", 10s));
    for (const int signal : {SIGINT, SIGTERM, SIGHUP}) kill(workload, signal);
    std::this_thread::sleep_for(300ms);
    EXPECT_EQ(StateOf(workload) == 'Z' || StateOf(workload) == '?', false)
        << "ended with its thread or at a stop signal";
    if (held) {
      kill(workload, SIGSTOP);
      ASSERT_TRUE(ReachesState(workload, 'T'));
    }

    kill(controller, SIGKILL);
    EXPECT_EQ(WaitForExit(controller, 5s), 128 + SIGKILL);
    if (held) {
      std::this_thread::sleep_for(200ms);
      EXPECT_EQ(StateOf(workload), 'T') << "a held workload cannot notice until it runs";
      kill(workload, SIGCONT);
    }
    const int status = WaitForExit(workload, 5s);
    if (status < 0) kill(workload, SIGKILL);
    EXPECT_EQ(status, 1) << "the death watch ends the workload with the start-failure status";
  }
  prctl(PR_SET_CHILD_SUBREAPER, 0);
}

// Started by hand, with no controller to leave them to, the workload ends at a stop signal.
TEST(WorkloadProcesses, StartedByHandEndsAtAStopSignal) {
  OutputPipe output;
  const pid_t workload =
      SpawnWorkload("corewl1.exe", CoreArgs(0, 50, 2, 0, 0), output.WriteEnd(), STDERR_FILENO);
  output.CloseWriteEnd();
  ASSERT_TRUE(output.WaitFor("core power level test", 10s));
  kill(workload, SIGINT);
  const int status = WaitForExit(workload, 5s);
  if (status < 0) kill(workload, SIGKILL);
  EXPECT_EQ(status, 128 + SIGINT);
}

// Starts `executable` as a child of the calling thread, unable to start any thread of its own:
// at a process limit of one for a user other than root (root is never limited): `user` when the
// test runs as root. Its death watch is `watch`, at descriptor 3, and both its output streams go
// to `output`. Only async-signal-safe calls follow the fork.
pid_t SpawnAtProcessLimit(const std::string& executable, const std::vector<std::string>& args,
                          int output, const passwd& user, int watch = kWatchDescriptor) {
  const std::string path = WorkloadPath(executable);
  std::vector<char*> argv{const_cast<char*>(executable.c_str())};
  for (const std::string& arg : args) argv.push_back(const_cast<char*>(arg.c_str()));
  argv.push_back(nullptr);
  std::string watchSetting = "CALYRA_WATCH_FD=" + std::to_string(kWatchDescriptor);
  char* envp[] = {watchSetting.data(), nullptr};
  const bool root = geteuid() == 0;
  const rlimit one{1, 1};
  const pid_t pid = fork();
  if (pid != 0) return pid;
  if (root &&
      (setgroups(0, nullptr) != 0 || setresgid(user.pw_gid, user.pw_gid, user.pw_gid) != 0 ||
       setresuid(user.pw_uid, user.pw_uid, user.pw_uid) != 0)) {
    _exit(kSpawnFailed);
  }
  if (setrlimit(RLIMIT_NPROC, &one) != 0 || dup2(output, STDOUT_FILENO) < 0 ||
      dup2(output, STDERR_FILENO) < 0 ||
      (watch != kWatchDescriptor && dup2(watch, kWatchDescriptor) != kWatchDescriptor)) {
    _exit(kSpawnFailed);
  }
  execve(path.c_str(), argv.data(), envp);
  _exit(kSpawnFailed);
}

// With no thread for its death watch (the user's process limit), a workload does not abort: it
// says so and watches through the parent-death signal, which the end of the thread that launched
// it sends too without ending it; it ends once its controller process is gone.
TEST(WorkloadProcesses, AtTheProcessLimitTheParentDeathSignalWatchesTheController) {
  const passwd* nobody = getpwnam("nobody");
  if (geteuid() == 0 && nobody == nullptr) GTEST_SKIP() << "root is never limited; needs nobody";
  const passwd user = geteuid() == 0 ? *nobody : passwd{};
  ASSERT_EQ(prctl(PR_SET_CHILD_SUBREAPER, 1), 0);
  OutputPipe workloadOutput;
  const auto [controller, workload] = StartStandInController(workloadOutput, [&] {
    return SpawnAtProcessLimit("corewl1.exe", CoreArgs(0, 50, 2, 0, 0), workloadOutput.WriteEnd(),
                               user);
  });
  ASSERT_GT(controller, 0);
  ASSERT_GT(workload, 0);
  EXPECT_TRUE(workloadOutput.WaitFor("core power level test", 10s)) << workloadOutput.Text();
  EXPECT_NE(workloadOutput.Text().find("corewl1: no thread to watch the controller (Resource "
                                       "temporarily unavailable); the parent-death signal "
                                       "watches it instead\n"),
            std::string::npos)
      << workloadOutput.Text();
  std::this_thread::sleep_for(300ms);
  EXPECT_NE(StateOf(workload), 'Z') << "ended with the thread that launched it";

  kill(controller, SIGKILL);
  EXPECT_EQ(WaitForExit(controller, 5s), 128 + SIGKILL);
  const int status = WaitForExit(workload, 5s);
  if (status < 0) kill(workload, SIGKILL);
  EXPECT_EQ(status, 1) << "ends like the watch thread would end it";
  prctl(PR_SET_CHILD_SUBREAPER, 0);
}

// The memory workload's load threads meet the same limit: it ends with a reason, not an abort.
TEST(WorkloadProcesses, AtTheProcessLimitTheMemoryWorkloadEndsWithItsReason) {
  const passwd* nobody = getpwnam("nobody");
  if (geteuid() == 0 && nobody == nullptr) GTEST_SKIP() << "root is never limited; needs nobody";
  const passwd user = geteuid() == 0 ? *nobody : passwd{};
  OutputPipe output;
  int watch[2];
  ASSERT_EQ(pipe2(watch, O_CLOEXEC), 0);
  const pid_t workload = SpawnAtProcessLimit(
      "memwl.exe",
      MemArgs(0, 1, "-extreme 0 -bw 0 -bwint 0 -memsz 8 -time 5 -delay 0 -stride 64 -rd"),
      output.WriteEnd(), user, watch[0]);
  output.CloseWriteEnd();
  ASSERT_GT(workload, 0);
  const int status = WaitForExit(workload, 10s);
  if (status < 0) kill(workload, SIGKILL);
  close(watch[0]);
  close(watch[1]);
  EXPECT_EQ(status, 1) << output.Text();
  EXPECT_NE(output.Text().find("memwl: cannot start a thread (Resource temporarily unavailable)\n"),
            std::string::npos)
      << output.Text();
}

// The controller's side of one spike socket, in a private directory.
class SpikeSocket {
 public:
  SpikeSocket() {
    char pattern[] = "/tmp/calyra-spike-XXXXXX";
    directory_ = mkdtemp(pattern);
  }
  ~SpikeSocket() {
    if (connection_ >= 0) close(connection_);
    if (listener_ >= 0) close(listener_);
    std::filesystem::remove_all(directory_);
  }
  std::string Environment() const { return "CALYRA_PIPE_DIR=" + directory_; }
  bool Listen(const std::string& name) {
    listener_ = socket(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    const std::string path = directory_ + "/" + name;
    std::strncpy(address.sun_path, path.c_str(), sizeof(address.sun_path) - 1);
    return bind(listener_, reinterpret_cast<sockaddr*>(&address), sizeof(address)) == 0 &&
           ::listen(listener_, 1) == 0;
  }
  bool Accept() {
    connection_ = ::accept(listener_, nullptr, nullptr);
    return connection_ >= 0;
  }
  bool Send(const void* data, std::size_t size) {
    return ::send(connection_, data, size, 0) == static_cast<ssize_t>(size);
  }
  void HangUp() {
    close(connection_);
    connection_ = -1;
  }

 private:
  std::string directory_;
  int listener_ = -1;
  int connection_ = -1;
};

TEST(WorkloadProcesses, MaximumPowerFormIdlesUntilGoThenRunsFull) {
  SpikeSocket spike;
  // Package 0, index 3: the socket is clypipe0_3. The workload starts before the socket exists.
  WorkloadProcess process("corewl2.exe", CoreArgs(1, 100, 4, 0, 0, 3), {spike.Environment()});
  ASSERT_TRUE(process.WaitForOutput("waiting for GO on"));
  std::this_thread::sleep_for(200ms);
  ASSERT_TRUE(spike.Listen("clypipe0_3"));
  ASSERT_TRUE(spike.Accept());
  EXPECT_LT(BusyShare(process.Pid(), 1000ms), 0.1);
  EXPECT_EQ(process.Output().find("GO received"), std::string::npos);

  ASSERT_TRUE(spike.Send("GO", 3));
  ASSERT_TRUE(process.WaitForOutput("GO received, load started"));
  EXPECT_GT(BusyShare(process.Pid(), 1000ms), 0.2);  // low: other programs may share the processors
}

TEST(WorkloadProcesses, MaximumPowerFormFailsWithoutItsSocket) {
  WorkloadProcess noDirectory("corewl1.exe", CoreArgs(1, 100, 5, 0, 0));
  EXPECT_EQ(noDirectory.WaitForExit(), 2);
  EXPECT_NE(noDirectory.Errors().find("CALYRA_PIPE_DIR is not set"), std::string::npos)
      << noDirectory.Errors();

  SpikeSocket spike;
  ASSERT_TRUE(spike.Listen("clypipe0_0"));
  WorkloadProcess hungUp("corewl1.exe", CoreArgs(1, 100, 5, 0, 0), {spike.Environment()});
  ASSERT_TRUE(spike.Accept());
  spike.HangUp();
  EXPECT_EQ(hungUp.WaitForExit(), 2);
  EXPECT_NE(hungUp.Errors().find("closed spike socket"), std::string::npos) << hungUp.Errors();
  EXPECT_EQ(hungUp.Output().find("GO received"), std::string::npos);
}

}  // namespace
}  // namespace calyra::workloads::testing
