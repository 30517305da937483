// Loading the msr kernel module with modprobe from a fixed search list.
#include "platform/linux/LinuxMsrModule.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/utsname.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>

#include "platform/linux/LinuxKernelFiles.h"

// Declared here so each modprobe child gets this process's environment as it stands.
extern char** environ;

namespace calyra {

namespace {

// Where the driver lies in a kernel's module tree, compressed or not.
constexpr std::string_view kMsrDriverPath = "arch/x86/kernel/msr.ko";
// modules.dep lists the loadable modules and modules.builtin those compiled into the kernel, so
// the driver path turns up in one of them either way.
constexpr const char* kModuleLists[] = {"modules.dep", "modules.builtin"};

// modprobe with its output sent nowhere; false when it cannot be started.
bool SpawnQuietly(const std::string& modprobe, char* const argv[], pid_t& child) {
  posix_spawn_file_actions_t actions;
  if (posix_spawn_file_actions_init(&actions) != 0) return false;
  // Stdout is opened on /dev/null first and stderr is then copied from it, so this order matters:
  // reversed, stderr would copy the caller's stdout.
  const bool ready =
      posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0) == 0 &&
      posix_spawn_file_actions_adddup2(&actions, STDOUT_FILENO, STDERR_FILENO) == 0;
  const bool spawned =
      ready && posix_spawn(&child, modprobe.c_str(), &actions, nullptr, argv, environ) == 0;
  // Reached on success and failure alike, since the actions were initialised.
  posix_spawn_file_actions_destroy(&actions);
  return spawned;
}

}  // namespace

ModuleLoad LoadMsrModule(const std::vector<std::string>& directories) {
  for (const std::string& directory : directories) {
    const std::string modprobe = directory + "/modprobe";
    // A folder without an executable modprobe is skipped, but the first one found ends the search
    // even when it fails.
    if (access(modprobe.c_str(), X_OK) != 0) continue;
    char name[] = "modprobe";
    char module[] = "msr";
    char* const argv[] = {name, module, nullptr};
    pid_t child = 0;
    if (!SpawnQuietly(modprobe, argv, child)) return ModuleLoad::kFailed;
    int status = 0;
    pid_t waited = 0;
    // A signal that interrupts waitpid is retried rather than counted as a failed load.
    do {
      waited = waitpid(child, &status, 0);
    } while (waited < 0 && errno == EINTR);
    // A modprobe killed by a signal, or exiting nonzero, counts as failed.
    const bool succeeded = waited == child && WIFEXITED(status) && WEXITSTATUS(status) == 0;
    return succeeded ? ModuleLoad::kLoaded : ModuleLoad::kFailed;
  }
  return ModuleLoad::kNoLoader;
}

std::string KernelRelease() {
  utsname names{};
  // Empty when uname fails, which leaves RunningKernelModules as the bare "/lib/modules/".
  return uname(&names) == 0 ? std::string(names.release) : std::string();
}

std::string RunningKernelModules() { return "/lib/modules/" + KernelRelease(); }

bool KernelHasMsrDriver(const std::string& moduleDirectory) {
  for (const char* list : kModuleLists) {
    std::string text;
    // An unreadable list is skipped; a substring match also finds compressed names such as
    // msr.ko.xz.
    if (linux_files::ReadText(moduleDirectory + "/" + list, text) &&
        text.find(kMsrDriverPath) != std::string::npos) {
      return true;
    }
  }
  return false;
}

}  // namespace calyra
