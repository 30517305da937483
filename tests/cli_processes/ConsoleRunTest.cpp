// The real calyra console run on the simulated server: its CSV logs and its workloads.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <regex>

#include "RunningProgram.h"
#include "cli/CsvLog.h"
#include "platform/InstanceLock.h"
#include "support/ProgramRun.h"

// This is the process's own environment, which SpawnQuietWorkload copies entry by entry into the
// spawned workload's environment.
extern char** environ;

namespace calyra {
namespace {

using test::ProgramResult;
using test::RunningProgram;
using test::RunProgram;

// Two packages of two SMT cores keep the host's load small.
const std::map<std::string, std::string> kSimulated = {{"CALYRA_PLATFORM", "simulated"},
                                                       {"CALYRA_SIM_SHAPE", "2x2x2"}};
constexpr std::chrono::seconds kStartTimeout{30};

std::string Calyra() { return test::BinaryDirectory() + "/calyra"; }

// Removing and recreating the folder keeps logs from an earlier run from giving OnlyFileEndingIn
// more than one match.
std::filesystem::path FreshFolder(const std::string& name) {
  const std::filesystem::path folder = std::filesystem::temp_directory_path() / name;
  std::filesystem::remove_all(folder);
  std::filesystem::create_directories(folder);
  return folder;
}

// Splits a binary-read file at each CR LF, so any line feed left inside a line is a bare LF. For
// example, "a\r\nb\r\n" gives a and b with start 6 equal to the size, while "a\r\nb" gives only a
// and fails the final check. An empty file gives no lines and passes.
std::vector<std::string> CrLfLines(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  const std::string text{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  std::vector<std::string> lines;
  size_t start = 0;
  for (size_t at = text.find("\r\n"); at != std::string::npos; at = text.find("\r\n", start)) {
    lines.push_back(text.substr(start, at - start));
    EXPECT_EQ(lines.back().find('\n'), std::string::npos) << "a bare line feed in " << path;
    start = at + 2;
  }
  EXPECT_EQ(start, text.size()) << "the file ends in CR LF";
  return lines;
}

// Expects exactly one folder entry ending in the suffix. With none it returns an empty path, which
// the callers stop on; with several it returns the first the directory iterator yields.
std::filesystem::path OnlyFileEndingIn(const std::filesystem::path& folder,
                                       const std::string& end) {
  std::vector<std::filesystem::path> found;
  for (const auto& entry : std::filesystem::directory_iterator(folder)) {
    if (entry.path().filename().string().ends_with(end)) found.push_back(entry.path());
  }
  EXPECT_EQ(found.size(), 1u) << end;
  return found.empty() ? std::filesystem::path() : found[0];
}

// Splits at every comma and keeps empty fields, so n commas give n + 1 columns. For example,
// "a,,b" gives a, empty, b, and a trailing comma gives an empty last column.
std::vector<std::string> Columns(const std::string& row) {
  std::vector<std::string> columns;
  size_t start = 0;
  for (size_t at = row.find(','); at != std::string::npos; at = row.find(',', start)) {
    columns.push_back(row.substr(start, at - start));
    start = at + 1;
  }
  columns.push_back(row.substr(start));
  return columns;
}

// Eight digits, an underscore and six digits make 15 characters, the prefix length compared
// between the two file names below.
const std::string kStamp = R"(\d{8}_\d{6})";
// A package row leaves the core and thread columns empty. Counting from 0, column 7 is the integer
// read as temperature and column 10 the one-decimal value read as power.
const std::regex kCpuPackageRow(
    kStamp + R"(,(\d),,,\d+\.\d,\d+\.\d,\d+\.\d,\d+,\d+,\d+\.\d{3},\d+\.\d,[0-7],-?\d+\.\d{3})");
// A thread row captures package, core and thread, and leaves column 5 and its last column empty.
const std::regex kCpuThreadRow(
    kStamp + R"(,(\d),(\d),(\d),\d+\.\d,,\d+\.\d,\d+,\d+,\d+\.\d{3},\d+\.\d,[0-7],)");
// A memory package row has columns 2 to 4 empty; column 6 is read as its power.
const std::regex kMemPackageRow(kStamp + R"(,(\d),,,,\d+,\d+\.\d)");
// A DIMM row captures package, channel and slot, from columns 1, 3 and 4.
const std::regex kMemDimmRow(kStamp + R"(,(\d),,(\d),(\d),\d+)");

// Power and temperature of each package row, in file order, per package.
struct PackageSeries {
  std::vector<double> power;
  std::vector<int> temperature;
};

// Returns 0 for no values rather than dividing by zero.
double Mean(const std::vector<double>& values) {
  double sum = 0.0;
  for (const double value : values) sum += value;
  return values.empty() ? 0.0 : sum / static_cast<double>(values.size());
}

// Only package 0 is stressed, so package 1 shows the idle machine beside it.
TEST(ConsoleRun, ATimedRunWithLevelTwoLoggingWritesBothCsvFiles) {
  const std::filesystem::path folder = FreshFolder("calyra-console-run-logs");
  // -cpu 1 and -mem 1 are bitmasks selecting only CPU 0 for both tests. -mt 3 runs the read/write
  // memory test, and -loglvl 2 adds the per-thread rows.
  const ProgramResult run = RunProgram(Calyra(),
                                       {"-c", "-t", "5", "-cpu", "1", "-mem", "1", "-log",
                                        folder.string() + "/", "-loglvl", "2", "-mt", "3"},
                                       kSimulated);
  ASSERT_EQ(run.exitStatus, 0) << run.out << run.err;
  EXPECT_NE(run.out.find("Time Elapsed: 0:00:05 \r"), std::string::npos);
  // The clock counts down, so its last value, 0:00:00, is followed by the line break and the stop
  // message.
  EXPECT_NE(run.out.find("Time Elapsed: 0:00:00 \r\n\nTest Stopped: "), std::string::npos)
      << run.out;
  EXPECT_EQ(test::RunningWorkloads(), std::vector<int>{});

  const std::filesystem::path cpuFile = OnlyFileEndingIn(folder, "_CLY-CPU.csv");
  const std::filesystem::path memFile = OnlyFileEndingIn(folder, "_CLY-MEM.csv");
  ASSERT_FALSE(cpuFile.empty());
  ASSERT_FALSE(memFile.empty());
  EXPECT_TRUE(std::regex_match(cpuFile.filename().string(), std::regex(kStamp + "_CLY-CPU.csv")));
  // The first 15 characters are the stamp, so both logs come from the same start.
  EXPECT_EQ(cpuFile.filename().string().substr(0, 15), memFile.filename().string().substr(0, 15));

  const std::vector<std::string> cpu = CrLfLines(cpuFile);
  ASSERT_GT(cpu.size(), 1u);
  // CrLfLines strips the CR LF, while the header constant ends in a line feed.
  EXPECT_EQ(cpu[0] + "\n", csv::kCpuLogHeader);
  std::map<int, PackageSeries> series;
  // Each package row is followed by thread rows of cores 0, 0, 1, 1 with threads 0, 1, 0, 1.
  const int expectedCore[] = {0, 0, 1, 1};
  const int expectedThread[] = {0, 1, 0, 1};
  int expectedPackage = 0;
  for (size_t i = 1; i < cpu.size(); i += 5) {
    std::smatch match;
    ASSERT_TRUE(std::regex_match(cpu[i], match, kCpuPackageRow)) << cpu[i];
    ASSERT_EQ(std::stoi(match[1]), expectedPackage) << cpu[i];
    const std::vector<std::string> columns = Columns(cpu[i]);
    series[expectedPackage].power.push_back(std::stod(columns[10]));
    series[expectedPackage].temperature.push_back(std::stoi(columns[7]));
    for (int k = 0; k < 4; ++k) {
      // Stops rather than reading past the end when the file ends inside a set.
      ASSERT_LT(i + 1 + k, cpu.size());
      const std::string& row = cpu[i + 1 + k];
      ASSERT_TRUE(std::regex_match(row, match, kCpuThreadRow)) << row;
      EXPECT_EQ(std::stoi(match[1]), expectedPackage);
      EXPECT_EQ(std::stoi(match[2]), expectedCore[k]) << row;
      EXPECT_EQ(std::stoi(match[3]), expectedThread[k]) << row;
    }
    expectedPackage = 1 - expectedPackage;
  }
  // About one row set a second from the log's start (after 2 + 5 s) to the end (3 + 6 s later).
  for (int p = 0; p < 2; ++p) {
    EXPECT_GE(series[p].power.size(), 5u) << p;
    EXPECT_LE(series[p].power.size(), 10u) << p;
    // Keeps front() and back() below from running on an empty vector.
    ASSERT_FALSE(series[p].power.empty());
  }
  // The loaded package draws far more than the idle one and warms up row by row.
  EXPECT_GT(Mean(series[0].power), 2 * Mean(series[1].power));
  // The loaded package must end more than 2 degrees warmer than its first row, and warmer than the
  // idle package's last row.
  EXPECT_GT(series[0].temperature.back(), series[0].temperature.front() + 2);
  EXPECT_GT(series[0].temperature.back(), series[1].temperature.back());

  const std::vector<std::string> mem = CrLfLines(memFile);
  ASSERT_GT(mem.size(), 1u);
  EXPECT_EQ(mem[0] + "\n", csv::kMemLogHeader);
  // The default population: slot 0 of every channel of both controllers, channels 0-3 and 2-5.
  const int expectedChannel[] = {0, 1, 2, 3, 2, 3, 4, 5};
  expectedPackage = 0;
  std::map<int, std::vector<double>> memPower;
  // Memory row sets are nine lines, the package row and eight DIMM rows, again alternating
  // packages.
  for (size_t i = 1; i < mem.size(); i += 9) {
    std::smatch match;
    ASSERT_TRUE(std::regex_match(mem[i], match, kMemPackageRow)) << mem[i];
    EXPECT_EQ(std::stoi(match[1]), expectedPackage);
    memPower[expectedPackage].push_back(std::stod(Columns(mem[i])[6]));
    for (int k = 0; k < 8; ++k) {
      ASSERT_LT(i + 1 + k, mem.size());
      ASSERT_TRUE(std::regex_match(mem[i + 1 + k], match, kMemDimmRow)) << mem[i + 1 + k];
      EXPECT_EQ(std::stoi(match[2]), expectedChannel[k]) << mem[i + 1 + k];
      EXPECT_EQ(std::stoi(match[3]), 0);
    }
    expectedPackage = 1 - expectedPackage;
  }
  // Both logs must hold the same number of package rows for each package.
  EXPECT_EQ(memPower[0].size(), series[0].power.size());
  EXPECT_EQ(memPower[1].size(), series[1].power.size());
  EXPECT_GT(Mean(memPower[0]), Mean(memPower[1])) << "the memory test loads package 0's DIMMs";
  std::filesystem::remove_all(folder);
}

TEST(ConsoleRun, RunTimeZeroCountsUpUntilSigintWhichEndsEveryWorkload) {
  RunningProgram calyra(Calyra(), {"-c", "-t", "0"}, kSimulated);
  ASSERT_TRUE(calyra.Started());
  ASSERT_TRUE(calyra.WaitForOutput("Time Elapsed: 0:00:01 \r", kStartTimeout)) << calyra.Output();
  EXPECT_FALSE(test::RunningWorkloads().empty()) << "the TDP workloads run";
  calyra.SignalWithItsWorkloads(SIGINT);
  EXPECT_EQ(calyra.Wait(), 0);
  const std::string out = calyra.Output();
  // With -t 0 the clock counts up from 0:00:00, printing one carriage return per second.
  EXPECT_NE(out.find("Time Elapsed: 0:00:00 \rTime Elapsed: 0:00:01 \r"), std::string::npos);
  // Ctrl-C replaces the stop message, and workloads ended by the shutdown are not reported as
  // ending unexpectedly.
  EXPECT_NE(out.find("\n\nCtrl-C pressed. Exiting...\n"), std::string::npos) << out;
  EXPECT_EQ(out.find("Test Stopped"), std::string::npos) << out;
  EXPECT_EQ(out.find("ended unexpectedly"), std::string::npos) << out;
  EXPECT_EQ(test::RunningWorkloads(), std::vector<int>{});
}

TEST(ConsoleRun, ALogFolderThatDoesNotExistIsReportedAndTheRunGoesOn) {
  // The empty last component makes the path end in a separator, so the log name is the folder
  // followed directly by the stamp, as the regex expects.
  const std::string missing =
      (std::filesystem::temp_directory_path() / "calyra-no-such-folder" / "").string();
  std::filesystem::remove_all(missing);
  const ProgramResult run = RunProgram(Calyra(), {"-c", "-t", "1", "-log", missing}, kSimulated);
  EXPECT_EQ(run.exitStatus, 0);
  // The error names the full file, and the run still completes with status 0.
  EXPECT_TRUE(std::regex_search(run.out, std::regex("Error creating log file: " + missing + kStamp +
                                                    "_CLY-CPU\\.csv: No such file or directory\n")))
      << run.out;
  EXPECT_NE(run.out.find("Time Elapsed: 0:00:00 \r\n\nTest Stopped: "), std::string::npos)
      << run.out;
  // The run must not create the missing folder.
  EXPECT_FALSE(std::filesystem::exists(missing));
}

TEST(ConsoleRun, OutcomesOfRunsThatStartNoTest) {
  struct Case {
    std::vector<std::string> arguments;
    int exitStatus;
    std::string outputEnd;
  };
  const std::string usageEnd = "\t\t2 = command line error.\n\n";
  // Selecting no tests exits 0 after the start prompt, and -h prints the usage and exits 0. The
  // invalid -ct value 7 exits 2 and also ends with the usage.
  const Case cases[] = {
      {{"-c", "-ct", "0", "-mt", "0"},
       0,
       "\nPress <Ctrl-C> to stop test...\n\nNo tests selected. Exited!\n"},
      {{"-h"}, 0, usageEnd},
      {{"-c", "-ct", "7"}, 2, usageEnd},
  };
  for (const Case& c : cases) {
    const ProgramResult run = RunProgram(Calyra(), c.arguments, kSimulated);
    EXPECT_EQ(run.exitStatus, c.exitStatus) << c.arguments.back();
    EXPECT_TRUE(run.out.ends_with(c.outputEnd)) << run.out;
  }
}

// The shape the issue's runs use: sixteen logical processors and eight cores.
std::map<std::string, std::string> Server2x4x2(bool samplePart) {
  std::map<std::string, std::string> environment = {{"CALYRA_PLATFORM", "simulated"},
                                                    {"CALYRA_SIM_SHAPE", "2x4x2"}};
  // The sample-part variable is set only when asked for, so its absence means the non-sample case.
  if (samplePart) environment["CALYRA_SIM_SAMPLE_PART"] = "1";
  return environment;
}

// Started by a stand-in controller that then exits: a core workload on processor 0 at half power
// with its output discarded and the death watch this process holds at descriptor 3.
int SpawnQuietWorkload() {
  const std::string path = test::BinaryDirectory() + "/corewl1.exe";
  std::vector<std::string> words = {"corewl1.exe", "ZXQ_KORA_CLY", "0", "0", "0", "4",
                                    "1",           "50",           "2", "0", "0"};
  // argv and envp point into the strings' own buffers and end in the null pointer posix_spawn
  // needs. Both vectors stay alive until the call returns.
  std::vector<char*> argv;
  for (std::string& word : words) argv.push_back(word.data());
  argv.push_back(nullptr);
  std::vector<std::string> entries;
  // Every inherited variable is copied, then CALYRA_WATCH_FD=3 is added, naming the descriptor the
  // caller sets up before spawning.
  for (char** entry = environ; *entry != nullptr; ++entry) entries.emplace_back(*entry);
  entries.emplace_back("CALYRA_WATCH_FD=3");
  std::vector<char*> envp;
  for (std::string& entry : entries) envp.push_back(entry.data());
  envp.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  // The child's standard output and error are opened on /dev/null.
  posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
  pid_t pid = 0;
  // A failed spawn returns 0, which the caller rejects with ASSERT_GT.
  if (posix_spawn(&pid, path.c_str(), &actions, nullptr, argv.data(), envp.data()) != 0) pid = 0;
  posix_spawn_file_actions_destroy(&actions);
  return pid;
}

// Alive and not waiting to be collected.
bool Running(int pid) {
  // Reads the state character two places past the last ')' in /proc/<pid>/stat, using the last one
  // because the command name may itself contain one. For example, "123 (corewl1.exe) S ..." gives
  // S. Z and X count as not running, and an unreadable file means the process is gone.
  std::ifstream file("/proc/" + std::to_string(pid) + "/stat");
  std::string text;
  if (!std::getline(file, text)) return false;
  const size_t nameEnd = text.rfind(')');
  return nameEnd != std::string::npos && nameEnd + 2 < text.size() && text[nameEnd + 2] != 'Z' &&
         text[nameEnd + 2] != 'X';
}

size_t Count(const std::map<int, std::string>& workloads, const std::string& name) {
  size_t count = 0;
  for (const auto& [pid, executable] : workloads) count += executable == name ? 1 : 0;
  return count;
}

TEST(ConsoleRun, EveryWorkloadRunsFromItsStartUntilTheShutdown) {
  struct Case {
    std::vector<std::string> arguments;
    bool samplePart;
    size_t cores;
    size_t memories;
  };
  // 16 core workloads match the 16 logical processors of the 2x4x2 shape. The 8 memory workloads
  // appear only when -mt selects a test, so the sample-part case with -en has none.
  const Case cases[] = {
      {{"-c", "-ct", "1", "-mt", "3", "-t", "8"}, false, 16, 8},
      {{"-c", "-ct", "1", "-en", "-t", "8"}, true, 16, 0},
      {{"-c", "-ct", "2", "-cp", "70", "-mt", "3", "-mp", "60", "-md", "2", "-t", "8"},
       false,
       16,
       8},
  };
  for (const Case& c : cases) {
    // arguments[2] is the -ct value, so each trace names its CPU test.
    SCOPED_TRACE(c.arguments[2] + (c.samplePart ? " on a sample part" : ""));
    RunningProgram calyra(Calyra(), c.arguments, Server2x4x2(c.samplePart));
    ASSERT_TRUE(calyra.Started());
    std::map<int, std::string> seen;
    bool allAlive = true;
    // Every half second until the clock's last tick, after which the shutdown ends them.
    while (allAlive && calyra.Output().find("Time Elapsed: 0:00:00 ") == std::string::npos) {
      const std::map<int, std::string> now = test::WorkloadsOf(calyra.Pid());
      // Each pid seen in an earlier poll must still be present. A missing one clears allAlive, and
      // polling ends after this pass.
      for (const auto& [pid, name] : seen) {
        allAlive = allAlive && now.contains(pid);
        EXPECT_TRUE(now.contains(pid)) << name << " " << pid << " has ended (or is a zombie)";
      }
      // insert keeps existing entries, so seen gathers every pid observed during the run, and the
      // counts below cover all of them.
      seen.insert(now.begin(), now.end());
      // Returns on the clock's 0:00:00 or after 500 ms, which sets the poll interval.
      calyra.WaitForOutput("Time Elapsed: 0:00:00 ", std::chrono::milliseconds(500));
    }
    EXPECT_EQ(Count(seen, "corewl1.exe"), c.cores);
    EXPECT_EQ(Count(seen, "memwl.exe"), c.memories);
    EXPECT_EQ(calyra.Wait(), 0);
    EXPECT_TRUE(test::WorkloadsOf(calyra.Pid()).empty());
  }
}

// Whatever other starts happen meanwhile, only workloads that no running calyra controls are
// ended; a start that runs no test ends nothing.
TEST(ConsoleRun, OtherStartsLeaveARunningTestsWorkloadsAloneButEndOrphans) {
  RunningProgram first(Calyra(), {"-c", "-ct", "1", "-t", "0"}, kSimulated);
  ASSERT_TRUE(first.Started());
  ASSERT_TRUE(first.WaitForOutput("Time Elapsed: 0:00:01 \r", kStartTimeout)) << first.Output();
  const std::map<int, std::string> workloads = test::WorkloadsOf(first.Pid());
  // There is one workload per logical processor of the 2x2x2 shape.
  ASSERT_EQ(workloads.size(), 8u);

  // An orphan: its controller has gone, and its death watch is held open by this test.
  int watch[2];
  // The watch pipe is close-on-exec, but dup2 onto descriptor 3 in the child makes a copy without
  // that flag. Only the read end reaches the workload, while this process keeps both ends open.
  ASSERT_EQ(pipe2(watch, O_CLOEXEC), 0);
  int pidPipe[2];
  // This pipe carries the workload's pid from the forked controller back to this process.
  ASSERT_EQ(pipe(pidPipe), 0);
  const pid_t controller = fork();
  ASSERT_GE(controller, 0);
  // The forked controller spawns the workload, reports its pid and exits at once, leaving the
  // workload without its controller.
  if (controller == 0) {
    if (dup2(watch[0], 3) != 3) _exit(1);
    const int pid = SpawnQuietWorkload();
    (void)!write(pidPipe[1], &pid, sizeof pid);
    _exit(0);
  }
  close(pidPipe[1]);
  int orphan = 0;
  ASSERT_EQ(read(pidPipe[0], &orphan, sizeof orphan), static_cast<ssize_t>(sizeof orphan));
  close(pidPipe[0]);
  // Reaps the controller so it does not linger as a zombie.
  waitpid(controller, nullptr, 0);
  ASSERT_GT(orphan, 0);

  {
    // Holding the windowed instance lock makes a start without arguments exit 1. Leaving the block
    // releases the lock.
    const auto windowed = TryAcquireInstanceLock("calyra-windowed");
    ASSERT_NE(windowed, nullptr) << "a windowed calyra is running";
    EXPECT_EQ(RunProgram(Calyra(), {}, kSimulated).exitStatus, 1)
        << "the windowed start is refused";
  }
  // -h and an unknown option run no test, so the orphan must survive them.
  EXPECT_EQ(RunProgram(Calyra(), {"-h"}, kSimulated).exitStatus, 0);
  EXPECT_EQ(RunProgram(Calyra(), {"-c", "-zz"}, kSimulated).exitStatus, 2);
  EXPECT_TRUE(Running(orphan)) << "only a start that runs a test ends leftovers";
  EXPECT_EQ(test::WorkloadsOf(first.Pid()), workloads) << "the first test lost workloads";
  // A memory-only run is a start that runs a test, so it must end the orphan yet leave the first
  // run's workloads untouched.
  EXPECT_EQ(RunProgram(Calyra(), {"-c", "-ct", "0", "-mt", "1", "-t", "1"}, kSimulated).exitStatus,
            0);

  EXPECT_EQ(test::WorkloadsOf(first.Pid()), workloads) << "the first test lost workloads";
  // Gives the orphan up to five seconds to end, checking every 50 ms.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
  while (Running(orphan) && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  EXPECT_FALSE(Running(orphan)) << "the orphan was left running";
  close(watch[0]);
  close(watch[1]);
  first.Signal(SIGINT);
  EXPECT_EQ(first.Wait(), 0);
}

// Runs without their load used to end with status 0, as if they had stressed the machine.
TEST(ConsoleRun, ARunWithoutItsFullLoadSaysSoAndExitsOne) {
  {
    SCOPED_TRACE("-cpu 0 selects nothing");
    // -cpu 0 selects no CPU, so no workload starts and no clock is shown.
    const ProgramResult run = RunProgram(Calyra(), {"-c", "-cpu", "0", "-t", "5"}, kSimulated);
    EXPECT_EQ(run.exitStatus, 1) << run.out << run.err;
    EXPECT_TRUE(run.out.ends_with(
        "Nothing selected to run for the CPU test.\nNo workload started. Exited!\n"))
        << run.out;
    EXPECT_EQ(run.out.find("Time Elapsed"), std::string::npos);
  }
  {
    SCOPED_TRACE("a workload is killed during the run");
    RunningProgram calyra(Calyra(), {"-c", "-ct", "1", "-t", "4"}, kSimulated);
    ASSERT_TRUE(calyra.Started());
    ASSERT_TRUE(calyra.WaitForOutput("Time Elapsed: 0:00:03 \r", kStartTimeout)) << calyra.Output();
    const std::map<int, std::string> workloads = test::WorkloadsOf(calyra.Pid());
    ASSERT_FALSE(workloads.empty());
    // Kills one workload with SIGKILL. The run must then report it and exit 1 instead of 0.
    ASSERT_EQ(kill(workloads.begin()->first, SIGKILL), 0);
    EXPECT_EQ(calyra.Wait(), 1);
    const std::string out = calyra.Output();
    EXPECT_NE(out.find("Workload ended unexpectedly: "), std::string::npos) << out;
    EXPECT_TRUE(out.ends_with("Test ran without its full load: 1 workload ended unexpectedly.\n"))
        << out;
  }
}

}  // namespace
}  // namespace calyra
