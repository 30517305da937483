#include <gtest/gtest.h>
#include <sys/resource.h>

#include <csignal>
#include <filesystem>
#include <fstream>
#include <iterator>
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
  const Pause pause = [&](StopFlag& flag, std::chrono::milliseconds duration) {
    pauses.push_back(static_cast<int>(duration.count()));
    f.simulated.clock.AdvanceMicroseconds(static_cast<uint64_t>(duration.count()) * 1000);
    if (pauses.size() == 10) flag.Raise();
    return flag.Raised();
  };
  test::RecordingLog console;
  CsvLogger logger(
      f.machine, CreateLogRecords(f.machine), folder.string() + "/", 2, console,
      [] { return LocalTime{2016, 7, 4, 12, 30, 5}; }, pause, stop);
  logger.Run();

  EXPECT_EQ(pauses, (std::vector<int>{200, 200, 200, 200, 200, 200, 200, 200, 1000, 1000}));
  EXPECT_TRUE(console.lines.empty());
  const std::vector<std::string> cpu = Lines(ReadFile(folder / (kStamp + "_CLY-CPU.csv")), "\r\n");
  const std::vector<std::string> mem = Lines(ReadFile(folder / (kStamp + "_CLY-MEM.csv")), "\r\n");
  ASSERT_EQ(cpu.size(), 1u + 2 * 2 * 5);
  ASSERT_EQ(mem.size(), 1u + 2 * 2 * 9);
  EXPECT_EQ(cpu[0] + "\n", kCpuLogHeader);
  EXPECT_EQ(mem[0] + "\n", kMemLogHeader);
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
  const Pause pause = [&](StopFlag& flag, std::chrono::milliseconds duration) {
    f.simulated.clock.AdvanceMicroseconds(static_cast<uint64_t>(duration.count()) * 1000);
    if (++outcome.pauses == 20) flag.Raise();
    return flag.Raised();
  };
  test::RecordingLog console;
  CsvLogger logger(
      f.machine, CreateLogRecords(f.machine), folder.string() + "/", 1, console,
      [] { return LocalTime{2016, 7, 4, 12, 30, 5}; }, pause, stop);
  logger.Run();
  outcome.said = console.Texts();
  return outcome;
}

// A full disk or an I/O error used to go unnoticed: the rows were lost without a word.
TEST(CsvLog, AFailedWriteIsSaidOnceAndEndsTheLogging) {
  const std::filesystem::path folder =
      std::filesystem::temp_directory_path() / "calyra-csv-write-error-test";
  const std::filesystem::path cpuName = folder / (kStamp + "_CLY-CPU.csv");
  const std::filesystem::path memName = folder / (kStamp + "_CLY-MEM.csv");
  constexpr int kWarmUpPauses = 4;

  {
    SCOPED_TRACE("the CPU log on a device that is always full: the header fails");
    if (!std::filesystem::exists("/dev/full")) GTEST_SKIP() << "this host has no /dev/full";
    std::filesystem::remove_all(folder);
    std::filesystem::create_directories(folder);
    std::filesystem::create_symlink("/dev/full", cpuName);
    const LoggerOutcome outcome = RunLoggerInto(folder);
    EXPECT_EQ(outcome.said, std::vector<std::string>{"Error writing log file: " + cpuName.string() +
                                                     ": No space left on device\n"});
    EXPECT_EQ(outcome.pauses, 0) << "nothing more is tried";
    EXPECT_EQ(ReadFile(memName), "");
  }
  {
    SCOPED_TRACE("a file size limit: a later CPU row fails");
    std::filesystem::remove_all(folder);
    std::filesystem::create_directories(folder);
    // Room for the header and three package rows, not for the fourth; the memory log's rows are
    // shorter and stay within it.
    constexpr rlim_t kLimit = 400;
    rlimit saved{};
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &saved), 0);
    const rlimit limited{kLimit, saved.rlim_max};
    const sighandler_t savedHandler = std::signal(SIGXFSZ, SIG_IGN);
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &limited), 0);
    const LoggerOutcome outcome = RunLoggerInto(folder);
    setrlimit(RLIMIT_FSIZE, &saved);
    std::signal(SIGXFSZ, savedHandler);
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

}  // namespace
}  // namespace calyra
