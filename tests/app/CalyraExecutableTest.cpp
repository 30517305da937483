// Tests of the calyra executable's start: banner, refused processors, bad backends, no display.
#include <gtest/gtest.h>

#include <filesystem>

#include "support/ProgramRun.h"

namespace calyra {
namespace {

using test::ProgramResult;
using test::RunProgram;

// The tests check this only as a prefix of standard output, so any lines printed after the banner
// do not matter.
const std::string kBanner = "\nKavex(R) Calyra 1.3\nDUNMERE-EP/EX\nRelease Date: 12/31/2015\n";

// No test selected: the console tool prints its settings and ends at once.
ProgramResult RunCalyra(const std::map<std::string, std::string>& environment) {
  // Every test here passes the same arguments, so only the environment differs between runs.
  return RunProgram(test::BinaryDirectory() + "/calyra", {"-c", "-ct", "0"}, environment);
}

TEST(CalyraExecutable, OnTheSimulatedServerItPrintsTheBanner) {
  const ProgramResult run = RunCalyra({{"CALYRA_PLATFORM", "simulated"}});
  EXPECT_EQ(run.exitStatus, 0) << run.err;
  EXPECT_TRUE(run.out.starts_with(kBanner)) << run.out;
}

// The expected message shows the signature with its lowest hex digit cleared. Standard output
// stays empty, so the processor is refused before the banner is printed.
TEST(CalyraExecutable, RefusesAnUnsupportedSimulatedProcessorByItsMaskedSignature) {
  const ProgramResult run =
      RunCalyra({{"CALYRA_PLATFORM", "simulated"}, {"CALYRA_SIM_SIGNATURE", "0x306F3"}});
  EXPECT_EQ(run.exitStatus, 1);
  EXPECT_EQ(run.err, "Error: Unsupported Processor (0x306F0).\n");
  EXPECT_EQ(run.out, "");
}

TEST(CalyraExecutable, BadBackendSettingsAreStartupErrors) {
  // These are an unknown platform name and a simulated shape the backend refuses. Only the status,
  // a non-empty error and an empty standard output are checked, not the wording.
  for (const auto& environment : std::vector<std::map<std::string, std::string>>{
           {{"CALYRA_PLATFORM", "windows"}},
           {{"CALYRA_PLATFORM", "simulated"}, {"CALYRA_SIM_SHAPE", "5x8x2"}}}) {
    const ProgramResult run = RunCalyra(environment);
    EXPECT_EQ(run.exitStatus, 1);
    EXPECT_FALSE(run.err.empty());
    EXPECT_EQ(run.out, "");
  }
}

TEST(CalyraExecutable, WithoutTheMsrDeviceTheHostBackendFailsWithAHint) {
  // On a host that has the device, start-up would succeed, so the expected failure cannot be seen
  // there.
  if (std::filesystem::exists("/dev/cpu/0/msr")) {
    GTEST_SKIP() << "this host has /dev/cpu/0/msr, so start-up does not fail here";
  }
  // The empty value leaves the platform choice to the default host backend, the one the test name
  // says fails.
  const ProgramResult run = RunCalyra({{"CALYRA_PLATFORM", ""}});
  EXPECT_EQ(run.exitStatus, 1);
  EXPECT_NE(run.err.find("msr"), std::string::npos) << "the hint names what is missing";
  EXPECT_NE(run.err.find("Error: CLY startup failed.\nPlease reboot system.\n"), std::string::npos)
      << run.err;
  EXPECT_EQ(run.out, "") << "nothing reaches the console before the model exists";
}

TEST(CalyraExecutable, WithoutADisplayTheWindowedProgramSaysSoInOneLine) {
  // No arguments selects the windowed program. All three display variables are emptied so no
  // display can be found, and the refusal comes as exactly one line on standard error.
  const ProgramResult run = RunProgram(test::BinaryDirectory() + "/calyra", {},
                                       {{"CALYRA_PLATFORM", "simulated"},
                                        {"DISPLAY", ""},
                                        {"WAYLAND_DISPLAY", ""},
                                        {"QT_QPA_PLATFORM", ""}});
  EXPECT_EQ(run.exitStatus, 1);
  EXPECT_EQ(run.out, "");
  EXPECT_EQ(run.err,
            "calyra: the windowed program needs a display, but neither DISPLAY nor "
            "WAYLAND_DISPLAY is set; start the console tool with calyra -c [options]\n");
}

}  // namespace
}  // namespace calyra
