#include "app/Startup.h"

#include <gtest/gtest.h>

#include <sstream>

#include "app/SystemModel.h"
#include "platform/InstanceLock.h"
#include "support/FakePlatform.h"

namespace calyra {
namespace {

using test::ApicIds;
using test::FakePlatform;
using test::FakeProcessTable;
using test::RecordingPrompt;
using test::ScriptedMachine;

class HeldLock final : public InstanceLock {};

ScriptedMachine Server(uint32_t signatureEax) {
  ScriptedMachine machine;
  machine.apicIds = ApicIds(2, 2, 2, 6);
  machine.signatureEax = signatureEax;
  return machine;
}

// Runs start-up against fakes and keeps what it showed and did.
class StartupRun : public ::testing::Test {
 protected:
  int run(const std::vector<std::string>& arguments) {
    StartupServices services{
        .processes = processes,
        .prompt = prompt,
        .console = console,
        .createPlatform =
            [this](std::string& error) -> std::unique_ptr<Platform> {
          ++platformsCreated;
          if (!platformError.empty()) {
            error = platformError;
            return nullptr;
          }
          auto platform = std::make_unique<FakePlatform>(Server(signatureEax));
          platform->openSucceeds = openSucceeds;
          fakePlatform = platform.get();
          return platform;
        },
        .acquireWindowedLock =
            [this]() -> std::unique_ptr<InstanceLock> {
          ++lockAttempts;
          if (anotherWindowedInstance) return nullptr;
          return std::make_unique<HeldLock>();
        },
        .raisePriority = [] { return false; },
        .initPackages = [this](SystemModel& m) { packagesAtInit = m.packageCount(); },
        .runConsole = [this](const std::vector<std::string>& args,
                             SystemModel&) { consoleArguments = args; return 0; },
        .runWindowed = windowedBuilt ? std::function<int(SystemModel&)>([this](SystemModel&) {
          ++windowedRuns;
          return 0;
        })
                                     : std::function<int(SystemModel&)>(),
    };
    return RunApplication(arguments, services, *model);
  }

  FakeProcessTable processes;
  RecordingPrompt prompt;
  std::ostringstream console;
  std::unique_ptr<SystemModel> model = std::make_unique<SystemModel>();
  FakePlatform* fakePlatform = nullptr;
  uint32_t signatureEax = 0x406F1;
  bool openSucceeds = true;
  bool anotherWindowedInstance = false;
  bool windowedBuilt = true;
  std::string platformError;
  int platformsCreated = 0;
  int lockAttempts = 0;
  int windowedRuns = 0;
  uint32_t packagesAtInit = 99;
  std::vector<std::string> consoleArguments;
};

TEST_F(StartupRun, ConsoleModePrintsTheBannerAndHandsOverTheArguments) {
  EXPECT_EQ(run({"-c", "-t", "5"}), kExitSuccess);
  EXPECT_EQ(console.str(), "\nKavex(R) Calyra 1.3\nDUNMERE-EP/EX\nRelease Date: 12/31/2015\n");
  EXPECT_EQ(consoleArguments, (std::vector<std::string>{"-c", "-t", "5"}));
  EXPECT_EQ(lockAttempts, 0) << "the console tool never takes the windowed lock";
  EXPECT_EQ(model->packageCount(), 2u);
  EXPECT_EQ(packagesAtInit, 2u);
  EXPECT_TRUE(prompt.shown.empty());
}

TEST_F(StartupRun, AWindowedStartEndsLeftoverWorkloadsByExactName) {
  processes.running = {{10, "corewl1.exe"}, {11, "corewl2.exe"}, {12, "memwl.exe"},
                       {13, "COREWL1.EXE"}, {14, "corewl1.exe.bak"}, {15, "bash"}};
  EXPECT_EQ(run({}), kExitSuccess);
  EXPECT_EQ(processes.terminated, (std::vector<int>{10, 11, 12}));
}

TEST_F(StartupRun, ARefusedWindowedStartAndEveryConsoleStartEndNothingBeforeTheOptionsAreRead) {
  processes.running = {{10, "corewl1.exe"}, {11, "memwl.exe"}};
  anotherWindowedInstance = true;
  EXPECT_EQ(run({}), kExitStartupFailure);
  EXPECT_EQ(prompt.shown,
            (std::vector<std::string>{"error: Error: CLY is already running - Terminating this instance."}));
  EXPECT_EQ(platformsCreated, 0);
  for (const std::vector<std::string>& arguments :
       {std::vector<std::string>{"-h"}, std::vector<std::string>{"-c", "-zz"},
        std::vector<std::string>{"-c", "-ct", "1"}}) {
    model = std::make_unique<SystemModel>();
    EXPECT_EQ(run(arguments), kExitSuccess);
  }
  EXPECT_TRUE(processes.terminated.empty());
}

TEST_F(StartupRun, WindowedStartTakesTheLockAndRunsTheMainWindow) {
  EXPECT_EQ(run({}), kExitSuccess);
  EXPECT_EQ(lockAttempts, 1);
  EXPECT_EQ(windowedRuns, 1);
  EXPECT_TRUE(console.str().empty()) << "no banner in the windowed program";
}

TEST_F(StartupRun, WindowedStartWithoutAWindowedProgramSaysSo) {
  windowedBuilt = false;
  EXPECT_EQ(run({}), kExitStartupFailure);
  ASSERT_EQ(prompt.shown.size(), 1u);
  EXPECT_NE(prompt.shown[0].find("-c"), std::string::npos);
}

TEST_F(StartupRun, FailedRegisterAccessShowsTheFailureRemovesTheDriverKeysAndAsksForAReboot) {
  openSucceeds = false;
  EXPECT_EQ(run({"-c"}), kExitStartupFailure);
  EXPECT_EQ(prompt.shown, (std::vector<std::string>{"error: Error: CLY startup failed.",
                                                    "Please reboot system."}));
  EXPECT_EQ(fakePlatform->driverKeysRemoved, 1);
  EXPECT_EQ(model->errorText(), "MSR driver was not found.");
  EXPECT_EQ(model->packageCount(), 0u) << "no processor object and no processor check";
  EXPECT_EQ(packagesAtInit, 99u);
  EXPECT_TRUE(console.str().empty());
}

TEST_F(StartupRun, OnlyTheTargetGenerationRunsWhateverItsStepping) {
  struct Case {
    uint32_t signatureEax;
    const char* shown;
  };
  for (const Case& c : {Case{0x406F0, nullptr}, Case{0x406FF, nullptr},
                        Case{0x306F3, "error: Error: Unsupported Processor (0x306F0)."},
                        Case{0x50654, "error: Error: Unsupported Processor (0x50650)."}}) {
    prompt.shown.clear();
    model = std::make_unique<SystemModel>();
    signatureEax = c.signatureEax;
    const int status = run({"-c"});
    if (c.shown) {
      EXPECT_EQ(status, kExitStartupFailure);
      EXPECT_EQ(prompt.shown, (std::vector<std::string>{c.shown}));
    } else {
      EXPECT_EQ(status, kExitSuccess) << std::hex << c.signatureEax;
      EXPECT_TRUE(prompt.shown.empty());
    }
  }
}

TEST_F(StartupRun, AnUnknownBackendIsAStartupError) {
  platformError = "CALYRA_PLATFORM=bogus is not a platform; use \"linux\" or \"simulated\".";
  EXPECT_EQ(run({"-c"}), kExitStartupFailure);
  EXPECT_EQ(prompt.shown, (std::vector<std::string>{"error: " + platformError}));
}

}  // namespace
}  // namespace calyra
