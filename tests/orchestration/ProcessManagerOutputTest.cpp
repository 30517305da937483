// Tests of forwarding a workload's output in labelled pieces, also after it has ended.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <future>
#include <mutex>
#include <thread>

#include "ProcessManagerTestSupport.h"
#include "orchestration/CProcessMgrCLY.h"
#include "orchestration/ProcessManager.h"
#include "orchestration/TestConfiguration.h"

namespace calyra {
namespace {

using test::kEchoChild;
using test::Label;
using test::Pattern;
using test::WaitableLog;

// Prefixes the helper child's name to the given mode and arguments.
std::string Command(const std::string& arguments) {
  return std::string(kEchoChild) + " " + arguments;
}

// True once the child has ended, without collecting it.
bool HasEnded(int pid) {
  // With WNOHANG a still-running child gives 0 with si_pid 0, so the pid must match as well.
  siginfo_t info{};
  return waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOHANG | WNOWAIT) == 0 &&
         info.si_pid == pid;
}

void WaitUntilEnded(int pid) {
  siginfo_t info{};
  // Blocks until the child exits; WNOWAIT leaves it unreaped for TerminateAll.
  waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOWAIT);
}

// 600 bytes arrive as 255, 255 and 90, each piece labelled on its own, with the slices taken at
// offsets 0, 255 and 510.
TEST(ProcessManagerOutput, ForwardsABurstInLabelledPiecesOfAtMost255Bytes) {
  WaitableLog log;
  WorkloadList list;
  // A memory workload on package 1, core 5; it keeps running after its one write.
  ASSERT_TRUE(StartProcess(list, 1, 5, Command("bytes 600 stay"), &log, true, true));
  ReleaseWorkloads(list);
  const auto lines = log.WaitForLines(3);
  ASSERT_EQ(lines.size(), 3u);
  // The first expected line spells out the label, which checks what Label(1, 5) produces.
  EXPECT_EQ(lines[0].text, "CPU:01 CORE:05 LP:00 Process - " + Pattern(0, 255));
  EXPECT_EQ(lines[1].text, Label(1, 5) + Pattern(255, 255));
  EXPECT_EQ(lines[2].text, Label(1, 5) + Pattern(510, 90));
  for (const auto& line : lines) EXPECT_EQ(line.color, LogColor::kDefault);
  TerminateAll(list);
}

// Holds up the first piece until the child has ended, so the rest of its output waits in a pipe
// whose writer has gone.
class HeldUntilExitLog final : public LogTarget {
 public:
  void AddLine(std::string_view text, LogColor color) override {
    // call_once makes only the first piece wait: the reader blocks until the test supplies the pid
    // and that child has exited.
    std::call_once(held_, [&] { WaitUntilEnded(childPid.get_future().get()); });
    log.AddLine(text, color);
  }

  // Set by the test after launching, since the pid is known only then.
  std::promise<int> childPid;
  WaitableLog log;

 private:
  std::once_flag held_;
};

TEST(ProcessManagerOutput, DrainsWhatAChildLeftInThePipeWhenItEnded) {
  HeldUntilExitLog held;
  WorkloadList list;
  ASSERT_TRUE(StartProcess(list, 0, 2, Command("bytes 1000"), &held, true, true));
  ReleaseWorkloads(list);
  held.childPid.set_value(list[0]->processId);
  // 1000 bytes make three full 255-byte pieces and a last one of 1000 - 765 = 235.
  const auto lines = held.log.WaitForLines(4);
  ASSERT_EQ(lines.size(), 4u);
  std::string forwarded;
  for (const auto& line : lines) {
    ASSERT_TRUE(line.text.starts_with(Label(0, 2)));
    forwarded += line.text.substr(Label(0, 2).size());
  }
  // The joined pieces equal the whole output, so nothing still in the pipe when the child ended
  // was lost.
  EXPECT_EQ(forwarded, Pattern(0, 1000));
  EXPECT_EQ(lines[3].text.size(), Label(0, 2).size() + 1000 - 3 * 255);
  TerminateAll(list);
}

// CPU 12 and core 123 show that numbers are padded to two digits and longer ones are not cut;
// error output is red.
TEST(ProcessManagerOutput, LabelsAndColoursOfOutputAndErrors) {
  struct Case {
    uint32_t cpu;
    uint32_t core;
    bool error;
    std::string expected;
    LogColor color;
  };
  const Case cases[] = {
      {1, 5, false, "CPU:01 CORE:05 LP:00 Process - hello", LogColor::kDefault},
      {12, 123, true, "CPU:12 CORE:123 LP:00 Process - hello", LogColor::kRed},
  };
  for (const Case& c : cases) {
    WaitableLog log;
    CProcessMgrCLY process(c.cpu, c.core);
    process.logTarget = &log;
    process.outputEnabled = true;
    if (c.error) {
      process.OnErrorOutput("hello");
    } else {
      process.OnOutput("hello");
    }
    const auto lines = log.Lines();
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0].text, c.expected);
    EXPECT_EQ(lines[0].color, c.color);
  }
}

TEST(ProcessManagerOutput, DropsOutputWhenDisabledOrWithoutTarget) {
  WaitableLog log;
  // Output is enabled only on request, so this instance drops both kinds of piece.
  CProcessMgrCLY disabled(0, 0);
  disabled.logTarget = &log;
  disabled.OnOutput("dropped");
  disabled.OnErrorOutput("dropped");
  CProcessMgrCLY untargeted(0, 0);
  untargeted.outputEnabled = true;
  untargeted.OnOutput("dropped");
  // Without a log target even an error report is dropped.
  untargeted.ReportLastError("dropped");
  EXPECT_TRUE(log.Lines().empty());
}

// The test holds the output mutex while another thread posts a piece.
TEST(ProcessManagerOutput, WaitsUpTo100MsForTheOutputMutexThenDropsThePiece) {
  struct Case {
    const char* name;
    bool releasedSoon;  // released well within the wait, or only after the post gave up
  };
  // The mutex is held either for 10 ms, so the waiting post gets through, or until the post has
  // given up, so the piece is dropped.
  for (const Case c : {Case{"released after 10 ms", true}, Case{"held throughout", false}}) {
    SCOPED_TRACE(c.name);
    WaitableLog log;
    CProcessMgrCLY process(0, 0);
    process.logTarget = &log;
    process.outputEnabled = true;
    std::timed_mutex& mutex = TestConfiguration::instance().outputMutex;
    mutex.lock();
    auto post = std::async(std::launch::async, [&] { process.OnOutput("piece"); });
    if (c.releasedSoon) {
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    } else {
      // Returns once the post has finished, or after kOutputPatience at most.
      post.wait_for(test::kOutputPatience);
    }
    mutex.unlock();
    // get also rethrows anything the post threw.
    post.get();
    EXPECT_EQ(log.Lines().size(), c.releasedSoon ? 1u : 0u);
  }
}

TEST(ProcessManagerOutput, LaunchWithoutRedirectionHasNoPipeNorReaderAndLeavesTheConsoleAlone) {
  WaitableLog log;
  WorkloadList list;
  std::FILE* capture = std::tmpfile();
  ASSERT_NE(capture, nullptr);
  // Flushed first so buffered test output does not land in the capture.
  std::fflush(stdout);
  // A copy of the console descriptor is kept so standard output can be restored.
  const int console = dup(STDOUT_FILENO);
  // Nothing may report between these lines: the test's own output would land in the capture.
  dup2(fileno(capture), STDOUT_FILENO);
  const bool started = StartProcess(list, 0, 0, Command("bytes 50"), &log, false, true);
  ReleaseWorkloads(list);
  dup2(console, STDOUT_FILENO);
  close(console);
  ASSERT_TRUE(started);
  ASSERT_EQ(list.size(), 1u);
  EXPECT_EQ(list[0]->stdoutRead, nullptr);
  EXPECT_FALSE(list[0]->readerThread.joinable());

  // Waits until the child has written its 50 bytes and ended, so an empty capture shows they did
  // not go to the test's standard output.
  WaitUntilEnded(list[0]->processId);
  std::fseek(capture, 0, SEEK_END);
  EXPECT_EQ(std::ftell(capture), 0L) << "the child wrote to calyra's console";
  std::fclose(capture);
  EXPECT_TRUE(log.Lines().empty());
  TerminateAll(list);
}

TEST(ProcessManagerOutput, CloseStopsTheReaderOnlyAndMayBeRepeated) {
  WaitableLog log;
  WorkloadList list;
  ASSERT_TRUE(StartProcess(list, 0, 0, Command("sleep"), &log, true, true));
  CProcessMgrCLY& process = *list[0];
  // Close stops the reader and clears stdoutRead; a second call changes nothing, and the child
  // keeps running.
  process.Close();
  EXPECT_FALSE(process.readerThread.joinable());
  EXPECT_EQ(process.stdoutRead, nullptr);
  process.Close();
  EXPECT_FALSE(HasEnded(process.processId)) << "Close must not end the child";
  TerminateAll(list);
}

// Stands in for the host to make the pipe fail.
class FailingLauncher final : public ProcessLauncher {
 public:
  // Reports readable on every wait, and every read fails with EIO and zero bytes.
  class BrokenPipe final : public OutputPipe {
   public:
    PipeWait Wait(std::chrono::milliseconds) override { return PipeWait::kReadable; }
    PipeRead Read(char*, size_t, size_t& count) override {
      count = 0;
      errno = EIO;
      return PipeRead::kFailed;
    }
    // Ignores the stop, so the reader can end only through the read failure.
    void Stop() override {}
  };

  explicit FailingLauncher(bool pipeFails) : pipeFails_(pipeFails) {}

  LaunchResult Launch(const std::string&, const ChildEnvironment&, bool,
                      LaunchedProcess& launched) override {
    // A pipe failure sets EMFILE and returns before any pid is set.
    if (pipeFails_) {
      errno = EMFILE;
      return LaunchResult::kOutputPipeFailed;
    }
    // A success gives a made-up pid and the broken pipe instead of a real child.
    launched.processId = kPretendPid;
    launched.output = std::make_unique<BrokenPipe>();
    return LaunchResult::kStarted;
  }
  void Release(int) override {}
  // Records each terminated pid so a test can check that none was ended.
  void Terminate(int processId) override { terminated.push_back(processId); }
  void Terminate(const std::vector<int>& processIds) override {
    terminated.insert(terminated.end(), processIds.begin(), processIds.end());
  }
  bool HasEnded(int, std::string&) override { return false; }

  static constexpr int kPretendPid = 4242;
  std::vector<int> terminated;

 private:
  bool pipeFails_;
};

TEST(ProcessManagerOutput, AFailedReadIsReportedWithItsSystemTextAndEndsTheReader) {
  WaitableLog log;
  FailingLauncher launcher(false);
  CProcessMgrCLY process(0, 1, launcher);
  process.logTarget = &log;
  process.outputEnabled = true;
  process.redirectOutput = true;
  ASSERT_TRUE(process.Launch("corewl1.exe"));
  const auto lines = log.WaitForLines(1);
  ASSERT_EQ(lines.size(), 1u);
  // ERR:5 is EIO, followed by the system's text for it.
  EXPECT_EQ(lines[0].text,
            Label(0, 1) +
                "ProcessMgr: ProcessMgr: Read stdout pipe error!\n (ERR:5) - Input/output error\n");
  EXPECT_EQ(lines[0].color, LogColor::kRed);
  // Returns only because the reader has ended by itself: this pipe ignores the stop.
  process.Close();
  // An empty record shows the failed read terminated no process.
  EXPECT_TRUE(launcher.terminated.empty()) << "a read error leaves the child running";
}

TEST(ProcessManagerOutput, APipeThatCannotBeMadeFailsTheLaunchWithOneReport) {
  WaitableLog log;
  FailingLauncher launcher(true);
  CProcessMgrCLY process(0, 0, launcher);
  process.logTarget = &log;
  process.outputEnabled = true;
  process.redirectOutput = true;
  EXPECT_FALSE(process.Launch("corewl1.exe"));
  const auto lines = log.Lines();
  ASSERT_EQ(lines.size(), 1u);
  // ERR:24 is the EMFILE set by the launcher, reported once in red.
  EXPECT_EQ(lines[0].text,
            Label(0, 0) +
                "ProcessMgr: ProcessMgr: Open Process error!\n (ERR:24) - Too many open files\n");
  EXPECT_EQ(lines[0].color, LogColor::kRed);
}

}  // namespace
}  // namespace calyra
