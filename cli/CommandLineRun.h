// The console run's session: its services, threads, workloads and shutdown.
#pragma once

#include <atomic>
#include <iosfwd>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "cli/ConsoleMachine.h"
#include "cli/RunLoad.h"
#include "cli/StopFlag.h"
#include "cli/StoppableLog.h"
#include "orchestration/CProcessMgrCLY.h"
#include "orchestration/ConsoleLog.h"
#include "orchestration/CpuTestRunner.h"
#include "orchestration/LocalTime.h"
#include "orchestration/NearTdp.h"
#include "orchestration/PmaxTest.h"
#include "orchestration/ProcessManager.h"

namespace calyra {

class ConsoleMetrics;
class CsvLogger;
class MetricsFeed;
class ProcessTable;
class TestConfiguration;
struct CommandLineSettings;

// Sleeps that must really pass: the mailbox's settle time and the wait for ended workloads.
void SleepMilliseconds(int milliseconds);

// What a console run uses; tests stand in the clock, the pauses and the launches.
struct CommandLineServices {
  ConsoleMachine machine;
  CommandLineSettings& settings;
  TestConfiguration& config;
  ProcessTable& processes;
  std::ostream& console;
  LocalClock localTime = CurrentLocalTime;
  Pause pause = WakeablePause();
  TickClock ticks = SteadyTickClock();
  Sleeper sleep = SleepMilliseconds;
  ProcessStarter startProcess = DefaultProcessStarter();
  PmaxProcessStarter startPmaxProcess = StartProcess;
  // The metrics endpoint's feed, when the run serves one.
  MetricsFeed* metrics = nullptr;
};

// How a run ended, for its report; read after the shutdown.
struct RunEnd {
  std::vector<std::string> logFiles;  // the CSV logs the run created
  bool interrupted = false;
  bool noWorkloadStarted = false;
  uint32_t workloadsLost = 0;
  std::string lostLine;  // empty when the run had its full load
};

// One run of the console tool: its CPU, memory and log threads, its workloads and maximum-power
// test, and what the shutdown ends. No thread is ever killed: each ends after its launch, or is
// woken by the stop flag that every wait of the run watches.
class CommandLineSession {
 public:
  explicit CommandLineSession(CommandLineServices services);
  // Shuts down if nobody did, so no thread outlives the session.
  ~CommandLineSession();
  CommandLineSession(const CommandLineSession&) = delete;
  CommandLineSession& operator=(const CommandLineSession&) = delete;

  // A stop signal ended the run.
  bool Interrupted() const { return interrupted_.load(); }

  friend void RunCommandLine(CommandLineSession& session);
  friend void ShutdownCommandLine(CommandLineSession& session);
  friend void InterruptCommandLine(CommandLineSession& session);
  friend bool ReportLoadLost(CommandLineSession& session);
  friend bool ReportLogWithoutRows(CommandLineSession& session);
  friend RunEnd EndOfRun(CommandLineSession& session);

 private:
  // False, without starting it, once the shutdown has begun.
  bool StartThread(std::thread& thread, void (CommandLineSession::*body)());
  bool StartLogThread(std::unique_ptr<CsvLogger> made);
  void CpuTestThread();
  void MemTestThread();
  void LogThread();
  // Samples for the metrics endpoint when no log does.
  void MetricsThread();
  void PublishRun(bool running);
  void RampNearTdp();
  bool NearTdpApplies() const;
  LaunchContext Launch(RunLoad::Test test, std::function<void()> nearTdp);
  // The maximum-power launches, counted into the run's load.
  PmaxProcessStarter CountedPmaxStarter(PmaxProcessStarter start);
  // Counts one launch as started or failed; errno is left as the launch set it.
  bool CountLaunch(bool started);
  // True when the run is being stopped.
  bool Pause(int milliseconds);
  // Says which workloads have ended by themselves since the last look.
  void ReportEndedWorkloads();
  void SettleAndEndLeftovers();
  // True when the run has nothing left to run: its maximum-power test stopped by itself.
  bool LoadGone();
  bool Attempted(RunLoad::Test test);

  CommandLineServices services_;
  TestMachine runners_;
  ConsoleLog console_;
  StopFlag stopping_;
  StoppableLog threadLog_;
  RunLoad load_;
  // No workload started: the run ended before its clock.
  std::atomic<bool> withoutLoad_{false};
  // Serialises launches with the shutdown's TerminateAll and StopPmaxTest, so nothing starts
  // once they have run.
  std::mutex launchMutex_;
  WorkloadList workloads_;
  // Whether each test tried a launch at all; guarded by launchMutex_.
  bool attempted_[RunLoad::kTestCount] = {};
  PmaxTest pmax_;
  // The overclocking mailbox: held by the near-TDP ramp throughout and by every reset.
  std::mutex mailboxMutex_;
  // What the ramp wrote and the shutdown has not yet taken back; guarded by mailboxMutex_.
  NearTdpOffsets nearTdpOffsets_;
  // Held by the shutdown throughout and by every thread start.
  std::mutex stateMutex_;
  bool shutdownDone = false;
  std::thread cpuThread_;
  std::thread memThread_;
  std::thread logThread;
  std::unique_ptr<CsvLogger> logger_;
  std::vector<std::string> logFiles_;
  // The log's files were made but the run ended before their first row.
  bool logWithoutRows_ = false;
  std::unique_ptr<ConsoleMetrics> metrics_;
  std::thread metricsThread_;
  std::atomic<bool> interrupted_{false};
};

// Prints the settings, starts the tests and the log, counts the run time down (or up, for 0)
// and shuts down. Returns early, without the "Test Stopped" line, when the run is stopped from
// outside.
void RunCommandLine(CommandLineSession& session);

// Ends everything the run started and gives back any voltage offset the near-TDP ramp wrote;
// later calls only take back what a ramp wrote since.
void ShutdownCommandLine(CommandLineSession& session);

// After the shutdown: the logs the run wrote and how it ended.
RunEnd EndOfRun(CommandLineSession& session);

// A stop signal: the Ctrl-C line, then the shutdown.
void InterruptCommandLine(CommandLineSession& session);

// After the shutdown: says in a closing line what the run lost of its load (failed launches,
// workloads that ended by themselves, a maximum-power test that stopped itself). True when the run
// went without its full load, or without any, which makes it a failure.
bool ReportLoadLost(CommandLineSession& session);

// After the shutdown: says in a closing line that the run's log files hold no row, because the
// run ended before the first. True then, which makes the run a failure: it logged nothing.
bool ReportLogWithoutRows(CommandLineSession& session);

}  // namespace calyra
