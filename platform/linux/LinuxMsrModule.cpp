// Loading the msr kernel module with modprobe from a fixed search list.
#include "platform/linux/LinuxMsrModule.h"

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>

extern char** environ;

namespace calyra {

ModuleLoad LoadMsrModule(const std::vector<std::string>& directories) {
  for (const std::string& directory : directories) {
    const std::string modprobe = directory + "/modprobe";
    if (access(modprobe.c_str(), X_OK) != 0) continue;
    char name[] = "modprobe";
    char module[] = "msr";
    char* const argv[] = {name, module, nullptr};
    pid_t child = 0;
    if (posix_spawn(&child, modprobe.c_str(), nullptr, nullptr, argv, environ) != 0) {
      return ModuleLoad::kFailed;
    }
    int status = 0;
    pid_t waited = 0;
    do {
      waited = waitpid(child, &status, 0);
    } while (waited < 0 && errno == EINTR);
    const bool succeeded = waited == child && WIFEXITED(status) && WEXITSTATUS(status) == 0;
    return succeeded ? ModuleLoad::kLoaded : ModuleLoad::kFailed;
  }
  return ModuleLoad::kNoLoader;
}

}  // namespace calyra
