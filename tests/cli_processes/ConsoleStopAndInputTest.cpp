// The real calyra console run stopped by signals, and its output to a pipe nobody reads.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "RunningProgram.h"
#include "support/ProgramRun.h"

namespace calyra {
namespace {

using test::ProgramResult;
using test::RunningProgram;
using test::RunProgram;

constexpr std::chrono::seconds kStartTimeout{30};
// Long enough never to pass on a healthy machine; the usage follows the banner at once.
constexpr std::chrono::seconds kUsageTimeout{10};
const std::string kUsageEnd = "\t\t2 = command line error.\n\n";

std::string Calyra() { return test::BinaryDirectory() + "/calyra"; }

// The simulated server of two packages with two SMT cores, plus `extra`.
std::map<std::string, std::string> Simulated(std::map<std::string, std::string> extra = {}) {
  extra.emplace("CALYRA_PLATFORM", "simulated");
  extra.emplace("CALYRA_SIM_SHAPE", "2x2x2");
  return extra;
}

std::filesystem::path FreshFolder(const std::string& name) {
  const std::filesystem::path folder = std::filesystem::temp_directory_path() / name;
  std::filesystem::remove_all(folder);
  std::filesystem::create_directories(folder);
  return folder;
}

std::vector<std::string> Entries(const std::filesystem::path& folder) {
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(folder))
    names.push_back(entry.path().filename().string());
  return names;
}

// A closed terminal used to end calyra on the spot: no shutdown, and the maximum-power pipe
// directory stayed behind.
TEST(ConsoleStop, HangUpRunsTheShutdownLikeCtrlC) {
  const std::filesystem::path tmp = FreshFolder("calyra-hangup-test");
  RunningProgram calyra(Calyra(), {"-c", "-ct", "4", "-t", "0"},
                        Simulated({{"TMPDIR", tmp.string()}}));
  ASSERT_TRUE(calyra.Started());
  ASSERT_TRUE(calyra.WaitForOutput("Time Elapsed: 0:00:01 \r", kStartTimeout)) << calyra.Output();
  EXPECT_EQ(Entries(tmp).size(), 1u) << "the run's pipe directory";
  calyra.Signal(SIGHUP);
  EXPECT_EQ(calyra.Wait(), 0);
  EXPECT_NE(calyra.Output().find("\n\nCtrl-C pressed. Exiting...\n"), std::string::npos)
      << calyra.Output();
  EXPECT_EQ(Entries(tmp), std::vector<std::string>{}) << "the shutdown removed the pipes";
  std::filesystem::remove_all(tmp);
}

// Output piped to a program that has ended used to kill calyra with SIGPIPE at its first write.
TEST(ConsoleStop, OutputToAPipeWithoutReaderDoesNotEndTheRun) {
  const test::SpawnedProgram calyra =
      test::SpawnProgram(Calyra(), {"-c", "-t", "1"}, Simulated(), false);
  ASSERT_GT(calyra.pid, 0);
  close(calyra.out);
  int status = 0;
  ASSERT_EQ(waitpid(calyra.pid, &status, 0), calyra.pid);
  EXPECT_FALSE(WIFSIGNALED(status)) << "ended by signal " << WTERMSIG(status);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
}

// The run used to go on with no load and no word.
TEST(ConsoleRunInput, AMaximumPowerRunWithoutItsPipeDirectorySaysWhyAndThatTheLaunchFailed) {
  const std::filesystem::path file = std::filesystem::temp_directory_path() / "calyra-tmpdir-file";
  std::ofstream(file) << "not a folder";
  const ProgramResult run =
      RunProgram(Calyra(), {"-c", "-ct", "4", "-t", "1"}, Simulated({{"TMPDIR", file.string()}}));
  EXPECT_EQ(run.exitStatus, 1) << "a run without its load fails";
  EXPECT_NE(run.out.find("PMAX Test started.\nError creating pipe directory: " + file.string() +
                         "/calyra-XXXXXX: Not a directory\nTest launch FAILED.\n"
                         "No workload started. Exited!\n"),
            std::string::npos)
      << run.out;
  std::filesystem::remove(file);
}

// A number option whose value is no number, or does not fit, used to run something else.
TEST(ConsoleRunInput, NumberOptionsThatAreNoNumberEndInTheirErrorAndTheUsage) {
  struct Case {
    std::vector<std::string> arguments;
    std::string error;
  };
  const Case cases[] = {
      {{"-c", "-t", "abc"}, "Error: Invalid option -t.\n"},
      {{"-c", "-t", "99999999999"}, "Error: Invalid option -t.\n"},
      {{"-c", "-ct", "abc"}, "Error: Invalid option -ct.\n"},
      {{"-c", "-cpu", "0x"}, "Error: Invalid option -cpu.\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.arguments[1] + " " + c.arguments[2]);
    // A value read as a run time of 0 would run for ever: the usage must come, then the end.
    RunningProgram calyra(Calyra(), c.arguments, Simulated());
    ASSERT_TRUE(calyra.Started());
    if (!calyra.WaitForOutput(kUsageEnd, kUsageTimeout)) {
      calyra.Signal(SIGKILL);
      ADD_FAILURE() << "no usage: " << calyra.Output();
    }
    EXPECT_EQ(calyra.Wait(), 2);
    const std::string out = calyra.Output();
    EXPECT_NE(out.find(c.error + "\nCalyra.exe -h"), std::string::npos) << out;
    EXPECT_TRUE(out.ends_with(kUsageEnd)) << out;
    EXPECT_EQ(out.find("Test Started"), std::string::npos) << out;
  }
}

// An argument with a blank used to be split there, so the logs landed beside the folder. A path
// that does not end in "/" still prefixes the file names.
TEST(ConsoleRunInput, ALogPathWithABlankStaysOnePath) {
  const std::filesystem::path folder = FreshFolder("calyra-log-blank-test") / "my logs";
  std::filesystem::create_directories(folder);
  const std::string prefix = (folder / "run-").string();
  const ProgramResult run = RunProgram(Calyra(), {"-c", "-t", "1", "-log", prefix}, Simulated());
  EXPECT_EQ(run.exitStatus, 0) << run.out;
  EXPECT_NE(run.out.find(prefix + "\n"), std::string::npos) << run.out;
  EXPECT_NE(run.out.find("                Log Path = " + prefix + "\n"), std::string::npos);
  std::vector<std::string> names = Entries(folder);
  std::sort(names.begin(), names.end());
  ASSERT_EQ(names.size(), 2u) << run.out;
  EXPECT_TRUE(names[0].starts_with("run-") && names[0].ends_with("_CLY-CPU.csv")) << names[0];
  EXPECT_TRUE(names[1].starts_with("run-") && names[1].ends_with("_CLY-MEM.csv")) << names[1];
  EXPECT_EQ(Entries(folder.parent_path()), std::vector<std::string>{"my logs"});
  std::filesystem::remove_all(folder.parent_path());
}

}  // namespace
}  // namespace calyra
