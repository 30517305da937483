// Tests of start-up against fakes: processor check, instance lock, console or window, exit status.
#include "app/Startup.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <sstream>

#include "orchestration/SystemModel.h"
#include "platform/InstanceLock.h"
#include "support/FakePlatform.h"

namespace calyra {
namespace {

using test::ApicIds;
using test::FakePlatform;
using test::FakeProcessTable;
using test::RecordingPrompt;
using test::ScriptedMachine;

// Returning one of these from acquireWindowedLock means the lock was taken; it adds nothing to the
// base type.
class HeldLock final : public InstanceLock {};

// The topology given here yields two packages, which
// ConsoleModePrintsTheBannerAndHandsOverTheArguments checks through packageCount.
ScriptedMachine Server(uint32_t signatureEax) {
  ScriptedMachine machine;
  machine.apicIds = ApicIds(2, 2, 2, 6);
  machine.signatureEax = signatureEax;
  return machine;
}

// Runs start-up against fakes and keeps what it showed and did.
class StartupRun : public ::testing::Test {
 protected:
  // The services are built afresh from the fixture's fields on each call, so a test can change a
  // field and call Run again. The counters keep adding up across the calls of one test.
  int Run(const std::vector<std::string>& arguments) {
    StartupServices services{
        .processes = processes_,
        .prompt = prompt_,
        .console = console_,
        .createPlatform = [this](std::string& error) -> std::unique_ptr<Platform> {
          // The count goes up before any error, so a count of 0 proves start-up never asked for a
          // platform.
          ++platformsCreated_;
          if (!platformError_.empty()) {
            error = platformError_;
            return nullptr;
          }
          auto platform = std::make_unique<FakePlatform>(Server(signatureEax_));
          platform->openSucceeds = openSucceeds_;
          // The pointer is kept so a test can read afterwards what start-up did to the fake, such
          // as driverKeysRemoved.
          fakePlatform_ = platform.get();
          return platform;
        },
        .acquireWindowedLock = [this](std::string& whyUnusable) -> std::unique_ptr<InstanceLock> {
          ++lockAttempts_;
          // The reason is copied out even on success; an empty reason with a null lock means
          // another windowed instance holds it. That is how the two refusals get different
          // messages.
          whyUnusable = lockUnusable_;
          if (anotherWindowedInstance_ || !lockUnusable_.empty()) return nullptr;
          return std::make_unique<HeldLock>();
        },
        .raisePriority = [] { return false; },
        .initPackages = [this](SystemModel& m) { packagesAtInit_ = m.packageCount(); },
        .runConsole =
            [this](const std::vector<std::string>& args, SystemModel&) {
              consoleArguments_ = args;
              return 0;
            },
        .runWindowed = windowedBuilt_ ? std::function<int(SystemModel&)>([this](SystemModel&) {
          ++windowedRuns_;
          return 0;
        })
                                      : std::function<int(SystemModel&)>(),
    };
    // Tests that call Run more than once give each call a new SystemModel first.
    return RunApplication(arguments, services, *model_);
  }

  FakeProcessTable processes_;
  RecordingPrompt prompt_;
  std::ostringstream console_;
  std::unique_ptr<SystemModel> model_ = std::make_unique<SystemModel>();
  FakePlatform* fakePlatform_ = nullptr;
  // This signature is one that OnlyTheTargetGenerationRunsWhateverItsStepping shows is accepted,
  // so the other tests pass the processor check.
  uint32_t signatureEax_ = 0x406F1;
  bool openSucceeds_ = true;
  bool anotherWindowedInstance_ = false;
  std::string lockUnusable_;
  bool windowedBuilt_ = true;
  std::string platformError_;
  int platformsCreated_ = 0;
  int lockAttempts_ = 0;
  int windowedRuns_ = 0;
  // A sentinel that a real package count here would not reach; see initPackages.
  uint32_t packagesAtInit_ = 99;
  std::vector<std::string> consoleArguments_;
};

TEST_F(StartupRun, ConsoleModePrintsTheBannerAndHandsOverTheArguments) {
  EXPECT_EQ(Run({"-c", "-t", "5"}), kExitSuccess);
  // The fake machine has no uncore device and no sensor registers, which is said after the
  // banner, a line each.
  const std::string banner = "\nKavex(R) Calyra 1.3\nDUNMERE-EP/EX\nRelease Date: 12/31/2015\n";
  const std::string printed = console_.str();
  EXPECT_EQ(printed.substr(0, banner.size()), banner);
  for (const char* note : {"\nNote: DIMM temperatures are not available: no uncore device at "
                           "PCI 0000:00:05.0",
                           "\nNote: Package power: not measured here, register 0x606 cannot be "
                           "read.\n"}) {
    EXPECT_NE(printed.find(note), std::string::npos) << printed;
  }
  EXPECT_EQ(consoleArguments_, (std::vector<std::string>{"-c", "-t", "5"}));
  EXPECT_EQ(lockAttempts_, 0) << "the console tool never takes the windowed lock";
  EXPECT_EQ(model_->packageCount(), 2u);
  EXPECT_EQ(packagesAtInit_, 2u);
  EXPECT_TRUE(prompt_.shown.empty());
}

TEST_F(StartupRun, AWindowedStartEndsLeftoverWorkloadsByExactName) {
  // Only the exact lower-case names are ended, in the order listed. The upper-case copy, the name
  // with a suffix and the unrelated shell are left running.
  processes_.running = {{10, "corewl1.exe"}, {11, "corewl2.exe"},     {12, "memwl.exe"},
                        {13, "COREWL1.EXE"}, {14, "corewl1.exe.bak"}, {15, "bash"}};
  EXPECT_EQ(Run({}), kExitSuccess);
  EXPECT_EQ(processes_.terminated, (std::vector<int>{10, 11, 12}));
}

TEST_F(StartupRun, ARefusedWindowedStartAndEveryConsoleStartEndNothingBeforeTheOptionsAreRead) {
  processes_.running = {{10, "corewl1.exe"}, {11, "memwl.exe"}};
  // The refused windowed start and the help, bad-option and console runs that follow all end no
  // workload, so leftover workloads are ended only on a windowed start that got past the lock.
  anotherWindowedInstance_ = true;
  EXPECT_EQ(Run({}), kExitStartupFailure);
  EXPECT_EQ(prompt_.shown,
            (std::vector<std::string>{
                "error: Error: CLY is already running - Terminating this instance."}));
  EXPECT_EQ(platformsCreated_, 0);
  for (const std::vector<std::string>& arguments :
       {std::vector<std::string>{"-h"}, std::vector<std::string>{"-c", "-zz"},
        std::vector<std::string>{"-c", "-ct", "1"}}) {
    // Each run gets a new model rather than the one an earlier run used.
    model_ = std::make_unique<SystemModel>();
    EXPECT_EQ(Run(arguments), kExitSuccess);
  }
  EXPECT_TRUE(processes_.terminated.empty());
}

// Help is answered on any host: without the register device, on another processor, and with no
// platform made at all, so no module is loaded and no register read.
TEST_F(StartupRun, AHelpRequestPrintsTheUsageBeforeThePlatformIsMade) {
  // Any platform made here would fail with this error, so a successful help run proves none was
  // made.
  platformError_ = "MSR driver was not found.";
  for (const std::vector<std::string>& arguments :
       {std::vector<std::string>{"-h"}, std::vector<std::string>{"-c", "-h"},
        std::vector<std::string>{"-c", "-help", "-zz"}}) {
    // The output is cleared for each run, so the finds below see only this run's text.
    console_.str("");
    EXPECT_EQ(Run(arguments), kExitSuccess);
    EXPECT_NE(console_.str().find("Release Date: 12/31/2015\n"), std::string::npos);
    EXPECT_NE(console_.str().find("-h : Help"), std::string::npos) << console_.str();
    // -en is listed only for a sample part, and without a platform nothing can report one.
    EXPECT_EQ(console_.str().find("-en"), std::string::npos) << "no register says sample part";
  }
  EXPECT_EQ(platformsCreated_, 0);
  EXPECT_TRUE(prompt_.shown.empty());
  EXPECT_TRUE(consoleArguments_.empty());
  // Anything the parser must check first goes the usual way, and so fails here.
  for (const std::vector<std::string>& arguments :
       {std::vector<std::string>{"-c", "-zz", "-h"}, std::vector<std::string>{"-ct", "1", "-h"}}) {
    EXPECT_EQ(Run(arguments), kExitStartupFailure);
  }
  EXPECT_EQ(platformsCreated_, 2);
}

TEST_F(StartupRun, AWindowedStartWhoseLockCannotBeTakenSaysWhyNotThatItAlreadyRuns) {
  // The reason is shown after the fixed text with a period added, and the run stops before any
  // platform is made.
  lockUnusable_ = "/home/u/.cache/calyra belongs to another user (uid 65534)";
  EXPECT_EQ(Run({}), kExitStartupFailure);
  EXPECT_EQ(prompt_.shown, (std::vector<std::string>{
                               "error: Error: CLY cannot take its single-instance lock: "
                               "/home/u/.cache/calyra belongs to another user (uid 65534)."}));
  EXPECT_EQ(platformsCreated_, 0);
  EXPECT_EQ(windowedRuns_, 0);
}

TEST_F(StartupRun, WindowedStartTakesTheLockAndRunsTheMainWindow) {
  EXPECT_EQ(Run({}), kExitSuccess);
  EXPECT_EQ(lockAttempts_, 1);
  EXPECT_EQ(windowedRuns_, 1);
  EXPECT_TRUE(console_.str().empty()) << "no banner in the windowed program";
}

TEST_F(StartupRun, WindowedStartWithoutAWindowedProgramSaysSo) {
  windowedBuilt_ = false;
  EXPECT_EQ(Run({}), kExitStartupFailure);
  ASSERT_EQ(prompt_.shown.size(), 1u);
  EXPECT_NE(prompt_.shown[0].find("-c"), std::string::npos);
}

TEST_F(StartupRun, FailedRegisterAccessShowsTheFailureRemovesTheDriverKeysAndAsksForAReboot) {
  // When opening the registers fails, the prompt gets two lines, the driver keys are removed once,
  // and the model keeps the fake's error. No packages are set up and nothing is printed to the
  // console.
  openSucceeds_ = false;
  EXPECT_EQ(Run({"-c"}), kExitStartupFailure);
  EXPECT_EQ(prompt_.shown, (std::vector<std::string>{"error: Error: CLY startup failed.",
                                                     "Please reboot system."}));
  EXPECT_EQ(fakePlatform_->driverKeysRemoved, 1);
  EXPECT_EQ(model_->errorText(), "MSR driver was not found.");
  EXPECT_EQ(model_->packageCount(), 0u) << "no processor object and no processor check";
  EXPECT_EQ(packagesAtInit_, 99u);
  EXPECT_TRUE(console_.str().empty());
}

TEST_F(StartupRun, OnlyTheTargetGenerationRunsWhateverItsStepping) {
  struct Case {
    uint32_t signatureEax;
    const char* shown;
  };
  // The expected message shows the signature with its lowest hex digit cleared. Both ends of that
  // digit's range, 0 and F, run.
  for (const Case& c : {Case{0x406F0, nullptr}, Case{0x406FF, nullptr},
                        Case{0x306F3, "error: Error: Unsupported Processor (0x306F0)."},
                        Case{0x50654, "error: Error: Unsupported Processor (0x50650)."}}) {
    prompt_.shown.clear();
    // A new model for each case, so a refused case leaves nothing behind for the next.
    model_ = std::make_unique<SystemModel>();
    signatureEax_ = c.signatureEax;
    const int status = Run({"-c"});
    if (c.shown) {
      EXPECT_EQ(status, kExitStartupFailure);
      EXPECT_EQ(prompt_.shown, (std::vector<std::string>{c.shown}));
    } else {
      EXPECT_EQ(status, kExitSuccess) << std::hex << c.signatureEax;
      EXPECT_TRUE(prompt_.shown.empty());
    }
  }
}

TEST_F(StartupRun, AnUnknownBackendIsAStartupError) {
  // The platform's error is shown as written, with only the "error: " prefix added.
  platformError_ = "CALYRA_PLATFORM=bogus is not a platform; use \"linux\" or \"simulated\".";
  EXPECT_EQ(Run({"-c"}), kExitStartupFailure);
  EXPECT_EQ(prompt_.shown, (std::vector<std::string>{"error: " + platformError_}));
}

}  // namespace
}  // namespace calyra
