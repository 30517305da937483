// Start-up: the banner, the instance lock, the processor check, then the console or the window.
#include "app/Startup.h"

#include <cstdio>
#include <ostream>

#include "app/Version.h"
#include "cli/CommandLineOptions.h"
#include "cli/Usage.h"
#include "hardware/CpuGenerations.h"
#include "orchestration/LeftoverWorkloads.h"
#include "orchestration/SystemModel.h"
#include "platform/InstanceLock.h"
#include "platform/Platform.h"
#include "platform/Prompt.h"

namespace calyra {

namespace {

constexpr const char* kAlreadyRunning =
    "Error: CLY is already running - Terminating this instance.";
constexpr const char* kLockUnusable = "Error: CLY cannot take its single-instance lock: ";
constexpr const char* kStartupFailed = "Error: CLY startup failed.";
constexpr const char* kRebootSystem = "Please reboot system.";
constexpr const char* kNoWindowedProgram =
    "The windowed program is not part of this build; start the console tool with -c.";
constexpr const char* kProductName = "Kavex(R) Calyra";
constexpr const char* kPlatformName = "DUNMERE-EP/EX";
constexpr const char* kReleaseDate = "12/31/2015";

std::string UnsupportedProcessorText(uint32_t maskedSignature) {
  char text[64];
  std::snprintf(text, sizeof text, "Error: Unsupported Processor (0x%X).", maskedSignature);
  return text;
}

// Only the target generation runs; the stepping does not matter. A machine without packages
// passes.
bool CheckProcessor(SystemModel& model, Prompt& prompt) {
  if (model.packageCount() == 0) return true;
  const uint32_t masked = model.cpu(0).ProcessorSignature() & kSteppingMask;
  if (masked == signature::kDunmere) return true;
  prompt.ShowError(UnsupportedProcessorText(masked));
  return false;
}

void PrintBanner(std::ostream& console) {
  console << "\n" << kProductName << " " << kProgramVersion << "\n" << kPlatformName << "\n";
  console << "Release Date: " << kReleaseDate << "\n" << std::flush;
}

}  // namespace

int RunApplication(const std::vector<std::string>& arguments, StartupServices& services,
                   SystemModel& model) {
  const bool windowed = arguments.empty();
  // The usage is answered on any host and processor, before the register device is opened (which
  // may load a kernel module) and without reading a register: so it leaves out the option that
  // only a sample part takes.
  if (!windowed && AsksOnlyForHelp(arguments)) {
    PrintBanner(services.console);
    PrintUsage(false, services.console);
    return kExitSuccess;
  }
  std::unique_ptr<InstanceLock> windowedLock;
  if (windowed) {
    std::string whyUnusable;
    windowedLock = services.acquireWindowedLock(whyUnusable);
    if (!windowedLock) {
      services.prompt.ShowError(whyUnusable.empty() ? std::string(kAlreadyRunning)
                                                    : kLockUnusable + whyUnusable + ".");
      return kExitStartupFailure;
    }
    // Only a start that will run a test clears leftovers; the console tool does so once its
    // options turn out to ask for a run.
    TerminateLeftoverWorkloads(services.processes);
  }

  services.raisePriority();

  std::string platformError;
  std::unique_ptr<Platform> platform = services.createPlatform(platformError);
  if (!platform) {
    services.prompt.ShowError(platformError);
    return kExitStartupFailure;
  }
  Platform& backend = *platform;
  if (!model.initialize(std::move(platform))) {
    services.prompt.ShowError(kStartupFailed);
    backend.RemoveDriverServiceKeys();
    services.prompt.ShowMessage(kRebootSystem);
    return kExitStartupFailure;
  }

  if (services.initPackages) services.initPackages(model);
  if (!CheckProcessor(model, services.prompt)) return kExitStartupFailure;

  if (windowed) {
    if (!services.runWindowed) {
      services.prompt.ShowError(kNoWindowedProgram);
      return kExitStartupFailure;
    }
    return services.runWindowed(model);
  }

  PrintBanner(services.console);
  for (const std::string& note : model.StartupNotes()) services.console << "Note: " << note << "\n";
  services.console << std::flush;
  return services.runConsole ? services.runConsole(arguments, model) : kExitSuccess;
}

}  // namespace calyra
