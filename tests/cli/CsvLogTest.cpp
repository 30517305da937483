// Tests of the console's CSV logs: rows per level, memory rows, file names, the log thread's beat.
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <sstream>

#include "app/ConsoleTool.h"
#include "cli/CsvLog.h"
#include "cli/CsvLogger.h"
#include "hardware/CPU.h"
#include "hardware/MEM.h"
#include "hardware/PackageSampler.h"
#include "hardware/PackageTick.h"
#include "orchestration/TextFormat.h"
#include "support/RecordingLog.h"
#include "support/SimulatedModel.h"

namespace calyra {
namespace {

const std::string kStamp = "20160704_123005";

std::vector<std::string> Lines(const std::string& text, const std::string& end = "\n") {
  std::vector<std::string> lines;
  size_t start = 0;
  for (size_t at = text.find(end); at != std::string::npos; at = text.find(end, start)) {
    lines.push_back(text.substr(start, at - start));
    start = at + end.size();
  }
  EXPECT_EQ(start, text.size()) << "every line ends in the line end";
  return lines;
}

std::string ReadFile(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

struct CsvFixture {
  explicit CsvFixture(SimulatedShape shape = {1, 2, 2})
      : simulated(shape), machine(ConsoleMachineOf(simulated.model)) {}
  test::SimulatedModel simulated;
  ConsoleMachine machine;
};

// A monotonic clock whose waits pass at once, as far as their deadline or, when it has passed,
// not at all; a wait can be scripted to end late. It records the deadlines, keeps the simulated
// server's clock in step and raises the stop at the wait numbered `stopAt` (from 1).
struct ScriptedTicks {
  using TimePoint = std::chrono::steady_clock::time_point;

  ScriptedTicks(test::ManualClock& model, size_t stopAt) : model(model), stopAt(stopAt) {}

  void Advance(std::chrono::steady_clock::duration by) {
    now += by;
    model.AdvanceMicroseconds(
        static_cast<uint64_t>(std::chrono::duration_cast<std::chrono::microseconds>(by).count()));
  }

  TickClock Clock() {
    return TickClock{[this] { return now; },
                     [this](StopFlag& stop, TimePoint deadline) {
                       deadlines.push_back(deadline);
                       if (deadline > now) Advance(deadline - now);
                       const auto late = lateness.find(deadlines.size());
                       if (late != lateness.end()) Advance(late->second);
                       if (deadlines.size() == stopAt) stop.Raise();
                       return stop.Raised();
                     }};
  }

  // The local time `start` plus the whole seconds this clock has run.
  LocalClock Local(LocalTime start) {
    return [this, start] {
      return AddSeconds(start, std::chrono::floor<std::chrono::seconds>(now - origin).count());
    };
  }

  test::ManualClock& model;
  size_t stopAt;
  TimePoint origin{std::chrono::hours(100)};
  TimePoint now = origin;
  std::vector<TimePoint> deadlines;
  std::map<size_t, std::chrono::steady_clock::duration> lateness;  // by wait number
};

// A package record with distinct values everywhere, so a value taken from the wrong entry shows.
PackageMetrics DistinctMetrics(const ConsoleMachine& machine) {
  PackageMetrics metrics(machine[0].cpu->LogicalProcessorCount());
  SamplePackageTick(*machine[0].sampler, metrics);
  metrics.maxFrequency = 3.1e9;
  metrics.averageUsage = 55.3;
  metrics.packageTemperature = 70;
  metrics.packageReadout = 30;
  metrics.voltage = 0.875;
  metrics.powerTrack.rate = 123.4;
  metrics.thermalAny = 1;
  metrics.prochotAny = 0;
  metrics.criticalAny = 1;
  for (uint32_t i = 0; i < metrics.threads.size(); ++i) {
    ThreadMetrics& entry = metrics.threads[i];
    entry.frequency = (i + 1) * 1e9;
    entry.usage = 10.0 * (i + 1);
    entry.coreTemperature = static_cast<int32_t>(61 + i);
    entry.coreReadout = static_cast<int32_t>(39 - i);
    entry.thermalFlag = 0;
    entry.prochotFlag = i == 1 ? 1 : 0;
    entry.criticalFlag = 0;
  }
  return metrics;
}

TEST(CsvLog, CpuRowsOfAnSmtPackageAtLevelTwo) {
  CsvFixture f;
  const PackageMetrics metrics = DistinctMetrics(f.machine);
  const std::string packageRow = FormatText(
      "%s,0,,,3100.0,%.1f,55.3,70,30,0.875,123.4,5,%.3f\n", kStamp.c_str(),
      f.machine[0].sampler->uncoreFrequency() / 1e6, f.machine[0].cpu->thermalMarginRaw());
  EXPECT_EQ(CpuRows(f.machine, 0, metrics, 1, kStamp), packageRow);
  // Cores 0, 0, 1, 1 with threads 0, 1, 0, 1; temperature, readout and status are the core's.
  EXPECT_EQ(CpuRows(f.machine, 0, metrics, 2, kStamp),
            packageRow + kStamp + ",0,0,0,1000.0,,10.0,61,39,0.875,123.4,0,\n" + kStamp +
                ",0,0,1,2000.0,,20.0,61,39,0.875,123.4,0,\n" + kStamp +
                ",0,1,0,3000.0,,30.0,62,38,0.875,123.4,2,\n" + kStamp +
                ",0,1,1,4000.0,,40.0,62,38,0.875,123.4,2,\n");
}

TEST(CsvLog, WithoutSmtEveryThreadIsItsOwnCore) {
  CsvFixture f({1, 2, 1});
  const PackageMetrics metrics = DistinctMetrics(f.machine);
  const std::vector<std::string> rows = Lines(CpuRows(f.machine, 0, metrics, 2, kStamp));
  ASSERT_EQ(rows.size(), 3u);
  EXPECT_TRUE(rows[1].starts_with(kStamp + ",0,0,0,1000.0,,10.0,61,39,")) << rows[1];
  EXPECT_TRUE(rows[2].starts_with(kStamp + ",0,1,0,2000.0,,20.0,62,38,")) << rows[2];
}

TEST(CsvLog, MemoryRowsAverageThePopulatedDimmsAndNumberChannelsPerController) {
  CsvFixture f;
  MEM& mem = *f.machine[0].mem;
  for (MemoryController& controller : mem.controllers) {
    for (MemoryChannel& channel : controller.channels) {
      for (DimmSlot& dimm : channel.dimms) dimm.populated = false;
    }
  }
  ASSERT_EQ(mem.controllers.size(), 2u);
  mem.controllers[0].channels[1].dimms[2] = {true, 2, 0, 0, 35};
  mem.controllers[1].channels[1].dimms[0] = {true, 0, 0, 0, 38};
  MemoryMetrics metrics;
  metrics.dramPowerTrack.rate = 12.34;
  EXPECT_EQ(MemRows(f.machine, 0, metrics, 1, kStamp), kStamp + ",0,,,,36,12.3\n");
  // Controller 1's channel 1 is logged as channel 3.
  EXPECT_EQ(MemRows(f.machine, 0, metrics, 2, kStamp),
            kStamp + ",0,,,,36,12.3\n" + kStamp + ",0,,1,2,35\n" + kStamp + ",0,,3,0,38\n");
  mem.controllers[0].channels[1].dimms[2].populated = false;
  mem.controllers[1].channels[1].dimms[0].populated = false;
  EXPECT_EQ(MemRows(f.machine, 0, metrics, 2, kStamp), kStamp + ",0,,,,0,12.3\n");
}

TEST(CsvLog, FileNamesAppendTheStampToThePathAsGiven) {
  EXPECT_EQ(CpuLogFileName("/var/log/cly/", kStamp), "/var/log/cly/20160704_123005_CLY-CPU.csv");
  EXPECT_EQ(MemLogFileName("/var/log/cly/", kStamp), "/var/log/cly/20160704_123005_CLY-MEM.csv");
  EXPECT_EQ(CpuLogFileName("/var/log/cly", kStamp), "/var/log/cly20160704_123005_CLY-CPU.csv");
}

// The log thread, two packages at level 2, stopped by its own pauses after two row sets.
TEST(CsvLog, TheLoggerWarmsUpThenWritesCrLfRowsUntilStopped) {
  CsvFixture f({2, 2, 2});
  const std::filesystem::path folder =
      std::filesystem::temp_directory_path() / "calyra-csv-logger-test";
  std::filesystem::remove_all(folder);
  std::filesystem::create_directories(folder);
  StopFlag stop;
  std::vector<int> pauses;
  ScriptedTicks ticks(f.simulated.clock, 2);
  const Pause pause = [&](StopFlag& flag, std::chrono::milliseconds duration) {
    pauses.push_back(static_cast<int>(duration.count()));
    ticks.Advance(duration);
    return flag.Raised();
  };
  test::RecordingLog console;
  CsvLogger logger(
      f.machine, CreateLogRecords(f.machine), folder.string() + "/", 2, console,
      [] { return LocalTime{2016, 7, 4, 12, 30, 5}; }, pause, ticks.Clock(), stop);
  logger.Run();

  // One warm-up serves both packages: the first row is as near on a machine of many packages.
  EXPECT_EQ(pauses, (std::vector<int>{200, 200, 200, 200}));
  EXPECT_EQ(ticks.deadlines.size(), 2u);
  EXPECT_EQ(logger.RowSetsWritten(), 2u);
  EXPECT_TRUE(console.lines.empty());
  const std::vector<std::string> cpu = Lines(ReadFile(folder / (kStamp + "_CLY-CPU.csv")), "\r\n");
  const std::vector<std::string> mem = Lines(ReadFile(folder / (kStamp + "_CLY-MEM.csv")), "\r\n");
  ASSERT_EQ(cpu.size(), 1u + 2 * 2 * 5);
  ASSERT_EQ(mem.size(), 1u + 2 * 2 * 9);
  EXPECT_EQ(cpu[0] + "\n", csv::kCpuLogHeader);
  EXPECT_EQ(mem[0] + "\n", csv::kMemLogHeader);
  for (const std::string& line : cpu) EXPECT_EQ(line.find('\n'), std::string::npos);
  // Package 0's rows, then package 1's, each package row followed by its thread rows.
  EXPECT_TRUE(cpu[1].starts_with(kStamp + ",0,,,"));
  EXPECT_TRUE(cpu[2].starts_with(kStamp + ",0,0,0,"));
  EXPECT_TRUE(cpu[6].starts_with(kStamp + ",1,,,"));
  EXPECT_TRUE(mem[1].starts_with(kStamp + ",0,,,,"));
  EXPECT_TRUE(mem[2].starts_with(kStamp + ",0,,0,0,"));
  EXPECT_TRUE(mem[10].starts_with(kStamp + ",1,,,,"));
  std::filesystem::remove_all(folder);
}

// A logger at level 1 on one package, stopped by its own pauses after 20 of them unless it ends
// before; what it said and how many pauses it took.
struct LoggerOutcome {
  std::vector<std::string> said;
  int pauses = 0;
};

LoggerOutcome RunLoggerInto(const std::filesystem::path& folder) {
  CsvFixture f({1, 2, 2});
  StopFlag stop;
  LoggerOutcome outcome;
  // The stop comes at the 20th wait, warm-up pauses and ticks together.
  ScriptedTicks ticks(f.simulated.clock, 0);
  const Pause pause = [&](StopFlag& flag, std::chrono::milliseconds duration) {
    ticks.Advance(duration);
    if (++outcome.pauses == 20) flag.Raise();
    return flag.Raised();
  };
  TickClock counted = ticks.Clock();
  counted.waitUntil = [&, wait = counted.waitUntil](StopFlag& flag,
                                                    std::chrono::steady_clock::time_point due) {
    if (++outcome.pauses == 20) flag.Raise();
    return wait(flag, due);
  };
  test::RecordingLog console;
  CsvLogger logger(
      f.machine, CreateLogRecords(f.machine), folder.string() + "/", 1, console,
      [] { return LocalTime{2016, 7, 4, 12, 30, 5}; }, pause, counted, stop);
  logger.Run();
  outcome.said = console.Texts();
  return outcome;
}

// RunLoggerInto with the size of every file the process writes limited to `limit` bytes.
LoggerOutcome RunLoggerIntoLimited(const std::filesystem::path& folder, rlim_t limit) {
  rlimit saved{};
  EXPECT_EQ(getrlimit(RLIMIT_FSIZE, &saved), 0);
  const rlimit limited{limit, saved.rlim_max};
  const sighandler_t savedHandler = std::signal(SIGXFSZ, SIG_IGN);
  EXPECT_EQ(setrlimit(RLIMIT_FSIZE, &limited), 0);
  LoggerOutcome outcome = RunLoggerInto(folder);
  setrlimit(RLIMIT_FSIZE, &saved);
  std::signal(SIGXFSZ, savedHandler);
  return outcome;
}

// A root run used to truncate and fill whatever file a link planted under a log's name pointed at.
TEST(CsvLog, AsRootALinkAnotherUserPlantedInASharedFolderIsNeverWrittenThrough) {
  if (geteuid() != 0) GTEST_SKIP() << "needs root, to run as nobody and to be the victim";
  if (std::system("command -v setpriv >/dev/null") != 0) GTEST_SKIP() << "setpriv is missing";
  const std::filesystem::path root =
      std::filesystem::temp_directory_path() / "calyra-csv-planted-link-test";
  std::filesystem::remove_all(root);
  const std::filesystem::path shared = root / "shared";
  const std::filesystem::path secret = root / "private" / "secret";
  std::filesystem::create_directories(shared);
  std::filesystem::create_directories(secret.parent_path());
  std::filesystem::permissions(
      root, std::filesystem::perms::all &
                ~(std::filesystem::perms::group_write | std::filesystem::perms::others_write));
  // A folder anyone may write to, like /tmp.
  std::filesystem::permissions(shared,
                               std::filesystem::perms::all | std::filesystem::perms::sticky_bit);
  std::filesystem::permissions(secret.parent_path(), std::filesystem::perms::owner_all);
  std::ofstream(secret) << "root's own";
  std::filesystem::permissions(
      secret, std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
  for (const char* suffix : {"_CLY-CPU.csv", "_CLY-MEM.csv"}) {
    const std::string command = "setpriv --reuid=nobody --regid=nogroup --clear-groups ln -s " +
                                secret.string() + " " + (shared / (kStamp + suffix)).string();
    ASSERT_EQ(std::system(command.c_str()), 0) << command;
  }
  const std::filesystem::path planted = shared / (kStamp + "_CLY-CPU.csv");
  struct stat linkStatus {};
  ASSERT_EQ(lstat(planted.c_str(), &linkStatus), 0);
  ASSERT_NE(linkStatus.st_uid, 0u) << "the link is another user's";

  const LoggerOutcome outcome = RunLoggerInto(shared);
  EXPECT_EQ(outcome.said, std::vector<std::string>{"Error creating log file: " + planted.string() +
                                                   ": File exists\n"});
  EXPECT_EQ(ReadFile(secret), "root's own");
  EXPECT_EQ(std::filesystem::status(secret).permissions(),
            std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
  EXPECT_TRUE(std::filesystem::is_symlink(planted)) << "the link itself is left as it was";
  std::filesystem::remove_all(root);
}

// A full disk or an I/O error used to go unnoticed: the rows were lost without a word.
TEST(CsvLog, AFailedWriteIsSaidOnceAndEndsTheLogging) {
  const std::filesystem::path folder =
      std::filesystem::temp_directory_path() / "calyra-csv-write-error-test";
  const std::filesystem::path cpuName = folder / (kStamp + "_CLY-CPU.csv");
  const std::filesystem::path memName = folder / (kStamp + "_CLY-MEM.csv");
  constexpr int kWarmUpPauses = 4;

  {
    SCOPED_TRACE("a file size limit below the header: the header fails");
    std::filesystem::remove_all(folder);
    std::filesystem::create_directories(folder);
    const LoggerOutcome outcome = RunLoggerIntoLimited(folder, 10);
    EXPECT_EQ(outcome.said, std::vector<std::string>{"Error writing log file: " + cpuName.string() +
                                                     ": File too large\n"});
    EXPECT_EQ(outcome.pauses, 0) << "nothing more is tried";
    EXPECT_EQ(ReadFile(memName), "");
  }
  {
    SCOPED_TRACE("a file size limit: a later CPU row fails");
    std::filesystem::remove_all(folder);
    std::filesystem::create_directories(folder);
    // Room for the header and three package rows, not for the fourth; the memory log's rows are
    // shorter and stay within it.
    const LoggerOutcome outcome = RunLoggerIntoLimited(folder, 400);
    EXPECT_EQ(outcome.said, std::vector<std::string>{"Error writing log file: " + cpuName.string() +
                                                     ": File too large\n"});
    EXPECT_GT(outcome.pauses, kWarmUpPauses) << "rows were written before the failure";
    EXPECT_LT(outcome.pauses, 20) << "the logging ended at the failure";
    const std::vector<std::string> memRows = Lines(ReadFile(memName), "\r\n");
    EXPECT_EQ(memRows.size(), 1u + static_cast<size_t>(outcome.pauses - kWarmUpPauses))
        << "the memory rows of the seconds before the failure are kept";
  }
  std::filesystem::remove_all(folder);
}

// The stamps of the package rows of a level-1 log, per package, in file order.
std::map<int, std::vector<std::string>> PackageStamps(const std::filesystem::path& file) {
  std::map<int, std::vector<std::string>> stamps;
  const std::vector<std::string> lines = Lines(ReadFile(file), "\r\n");
  for (size_t i = 1; i < lines.size(); ++i) {
    const size_t comma = lines[i].find(',');
    stamps[std::stoi(lines[i].substr(comma + 1))].push_back(lines[i].substr(0, comma));
  }
  return stamps;
}

// Two packages at level 1 on a scripted beat; the local clock follows the monotonic one from
// `start`. Returns the CPU and memory logs' package stamps.
struct BeatOutcome {
  std::map<int, std::vector<std::string>> cpu;
  std::map<int, std::vector<std::string>> mem;
  std::vector<ScriptedTicks::TimePoint> deadlines;
};

BeatOutcome RunOnBeat(size_t waits,
                      const std::map<size_t, std::chrono::steady_clock::duration>& lateness,
                      LocalTime start) {
  CsvFixture f({2, 2, 2});
  const std::filesystem::path folder =
      std::filesystem::temp_directory_path() / "calyra-csv-beat-test";
  std::filesystem::remove_all(folder);
  std::filesystem::create_directories(folder);
  StopFlag stop;
  ScriptedTicks ticks(f.simulated.clock, waits);
  ticks.lateness = lateness;
  const Pause pause = [&](StopFlag& flag, std::chrono::milliseconds duration) {
    ticks.Advance(duration);
    return flag.Raised();
  };
  test::RecordingLog console;
  const LocalClock local = ticks.Local(start);
  CsvLogger logger(f.machine, CreateLogRecords(f.machine), folder.string() + "/", 1, console, local,
                   pause, ticks.Clock(), stop);
  const std::string fileStamp = TimeStamp(local());
  logger.Run();
  EXPECT_TRUE(console.lines.empty());
  BeatOutcome outcome{PackageStamps(folder / (fileStamp + "_CLY-CPU.csv")),
                      PackageStamps(folder / (fileStamp + "_CLY-MEM.csv")), ticks.deadlines};
  std::filesystem::remove_all(folder);
  return outcome;
}

// The rows used to follow a full second's sleep after each sample, so their period was longer
// than a second and now and then a second had no row.
TEST(CsvLog, EveryPackageHasOneRowPerSecondOnAnAbsoluteBeatAlsoAfterALateTick) {
  using std::chrono::milliseconds;
  using Lateness = std::map<size_t, std::chrono::steady_clock::duration>;
  // A New Year's Eve start: the stamps carry over into the next year.
  const LocalTime start{2016, 12, 31, 23, 59, 50};
  struct Case {
    const char* what;
    size_t waits;
    Lateness lateness;
  };
  Lateness everyWaitOvershoots;
  for (size_t wait = 1; wait <= 40; ++wait) everyWaitOvershoots[wait] = milliseconds(30);
  const Case cases[] = {
      {"every wake-up 30 ms late, as sleeps overshoot", 40, everyWaitOvershoots},
      {"one tick 1.7 s late", 12, Lateness{{5, milliseconds(1700)}}},
      {"one tick 2.5 s late: the next is due at once too", 12, Lateness{{5, milliseconds(2500)}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const BeatOutcome outcome = RunOnBeat(c.waits, c.lateness, start);
    ASSERT_EQ(outcome.deadlines.size(), c.waits);
    for (size_t k = 1; k < outcome.deadlines.size(); ++k) {
      EXPECT_EQ(outcome.deadlines[k] - outcome.deadlines[k - 1], std::chrono::seconds(1))
          << "tick " << k << " is due one second after the one before, however late that was";
    }
    // The warm-up takes 0.8 s whatever the number of packages, so the first row is stamped
    // 23:59:50.
    std::vector<std::string> expected;
    for (size_t k = 0; k < c.waits; ++k)
      expected.push_back(TimeStamp(AddSeconds(start, static_cast<int64_t>(k))));
    EXPECT_EQ(expected.back().substr(0, 8), "20170101");
    for (int package : {0, 1}) {
      EXPECT_EQ(outcome.cpu.at(package), expected) << "CPU log, package " << package;
      EXPECT_EQ(outcome.mem.at(package), expected) << "memory log, package " << package;
    }
  }
}

// A tick far too late means the logger did not run meanwhile: its seconds get no made-up rows,
// and the stamps go on from the local time, still one row per second and never one stamp twice.
TEST(CsvLog, AfterAStallTheBeatStartsAgainFromTheLocalTime) {
  const LocalTime start{2016, 7, 4, 12, 30, 5};
  const BeatOutcome outcome = RunOnBeat(5, {{3, std::chrono::seconds(30)}}, start);
  std::vector<std::string> expected;
  for (int64_t second : {0, 1, 2, 33, 34}) expected.push_back(TimeStamp(AddSeconds(start, second)));
  EXPECT_EQ(outcome.cpu.at(0), expected);
  EXPECT_EQ(outcome.mem.at(1), expected);
  ASSERT_EQ(outcome.deadlines.size(), 5u);
  EXPECT_EQ(outcome.deadlines[3] - outcome.deadlines[2], std::chrono::seconds(31))
      << "the next tick is due a second after the late one came";
}

TEST(LocalTime, AddSecondsCarriesOverEveryField) {
  struct Case {
    LocalTime from;
    int64_t seconds;
    const char* expected;
  };
  const Case cases[] = {
      {{2016, 7, 4, 12, 30, 5}, 1, "20160704_123006"},
      {{2016, 12, 31, 23, 59, 59}, 1, "20170101_000000"},
      {{2016, 2, 28, 23, 59, 30}, 30, "20160229_000000"},
      {{2017, 2, 28, 23, 59, 30}, 30, "20170301_000000"},
      {{2016, 7, 4, 0, 0, 0}, -1, "20160703_235959"},
      {{2016, 7, 4, 12, 30, 5}, 86400 * 2 + 3600, "20160706_133005"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(TimeStamp(AddSeconds(c.from, c.seconds)), c.expected);
    EXPECT_EQ(SecondsBetween(c.from, AddSeconds(c.from, c.seconds)), c.seconds);
  }
}

}  // namespace
}  // namespace calyra
