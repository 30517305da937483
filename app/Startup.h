// Start-up's exit statuses, the services it is given and the call that runs the program.
#pragma once

#include <functional>
#include <iosfwd>
#include <memory>
#include <string>
#include <vector>

namespace calyra {

class InstanceLock;
class Platform;
class ProcessTable;
class Prompt;
class SystemModel;

// Exit statuses of the program.
inline constexpr int kExitSuccess = 0;
inline constexpr int kExitStartupFailure = 1;
inline constexpr int kExitUsageError = 2;

// What start-up needs from the outside world, so tests can stand in for every piece.
struct StartupServices {
  ProcessTable& processes;
  Prompt& prompt;
  std::ostream& console;
  // The backend; null with an error text when it cannot be made.
  std::function<std::unique_ptr<Platform>(std::string& error)> createPlatform;
  // Null while another windowed instance runs, and when the lock cannot be taken at all: then
  // `whyUnusable` says why.
  std::function<std::unique_ptr<InstanceLock>(std::string& whyUnusable)> acquireWindowedLock;
  std::function<bool()> raisePriority;
  // Builds the test configuration's per-package defaults from the finished model.
  std::function<void(SystemModel&)> initPackages;
  // The console tool after the banner; its result is the exit status.
  std::function<int(const std::vector<std::string>& arguments, SystemModel&)> runConsole;
  // The windowed program; its result is the exit status.
  std::function<int(SystemModel&)> runWindowed;
};

// Starts the program: an empty argument list is the windowed program, anything else the console
// tool. Returns the exit status.
int RunApplication(const std::vector<std::string>& arguments, StartupServices& services,
                   SystemModel& model);

}  // namespace calyra
