// The real console log's package rows show the highest thread frequency of their second.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "support/ProgramRun.h"

namespace calyra {
namespace {

std::vector<std::string> Split(const std::string& text, char separator) {
  std::vector<std::string> parts;
  size_t start = 0;
  for (size_t at = text.find(separator); at != std::string::npos;
       at = text.find(separator, start)) {
    parts.push_back(text.substr(start, at - start));
    start = at + 1;
  }
  parts.push_back(text.substr(start));
  return parts;
}

// A package row and the highest of its thread rows, all written in the same tick.
struct PackageTick {
  double packageMHz = -1.0;
  double highestThreadMHz = -1.0;
};

// The package row's frequency is the highest thread frequency of the same sample: the first tick
// of the log, measured from time zero, must not stay in it.
TEST(CsvFrequency, EachPackageRowShowsTheHighestThreadFrequencyOfItsSecond) {
  const std::filesystem::path folder =
      std::filesystem::temp_directory_path() / "calyra-csv-frequency-logs";
  std::filesystem::remove_all(folder);
  std::filesystem::create_directories(folder);
  const test::ProgramResult run = test::RunProgram(
      test::BinaryDirectory() + "/calyra",
      {"-c", "-ct", "1", "-cpu", "1", "-t", "4", "-log", folder.string() + "/", "-loglvl", "2"},
      {{"CALYRA_PLATFORM", "simulated"}, {"CALYRA_SIM_SHAPE", "2x2x2"}});
  ASSERT_EQ(run.exitStatus, 0) << run.out << run.err;

  std::filesystem::path cpuLog;
  for (const auto& entry : std::filesystem::directory_iterator(folder)) {
    if (entry.path().filename().string().ends_with("_CLY-CPU.csv")) cpuLog = entry.path();
  }
  ASSERT_FALSE(cpuLog.empty()) << "no CPU log in " << folder;
  std::ifstream in(cpuLog, std::ios::binary);
  std::string line;
  std::getline(in, line);  // header
  // Rows are stamp, package, core, thread, frequency in MHz, ...; a package row leaves core and
  // thread empty. A tick's rows follow its package row.
  std::vector<PackageTick> ticks;
  while (std::getline(in, line)) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    const std::vector<std::string> columns = Split(line, ',');
    ASSERT_GT(columns.size(), 4u) << line;
    const double mhz = std::stod(columns[4]);
    if (columns[2].empty()) {
      ticks.push_back({mhz, -1.0});
    } else {
      ASSERT_FALSE(ticks.empty()) << "a thread row before any package row: " << line;
      ticks.back().highestThreadMHz = std::max(ticks.back().highestThreadMHz, mhz);
    }
  }
  ASSERT_GE(ticks.size(), 6u) << "two packages for at least three seconds";
  for (size_t i = 0; i < ticks.size(); ++i) {
    EXPECT_EQ(ticks[i].packageMHz, ticks[i].highestThreadMHz) << "row set " << i;
  }
  std::filesystem::remove_all(folder);
}

}  // namespace
}  // namespace calyra
