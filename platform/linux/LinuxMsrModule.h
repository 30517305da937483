// Loading the msr kernel module, and how that went.
#pragma once

#include <string>
#include <vector>

namespace calyra {

// Where modprobe is looked for; an absolute search, never the caller's PATH or a shell.
inline const std::vector<std::string> kModprobeDirectories = {"/sbin", "/usr/sbin", "/bin",
                                                              "/usr/bin"};

enum class ModuleLoad {
  kLoaded,    // modprobe ran and succeeded
  kNoLoader,  // no modprobe in the search directories
  kFailed,    // modprobe could not be started or reported failure
};

// Loads the msr kernel module with the first executable `modprobe` among `directories`. What
// modprobe prints is not passed on: the caller says in its own words what went wrong.
ModuleLoad LoadMsrModule(const std::vector<std::string>& directories);

// The running kernel's release, and its module folder /lib/modules/<release>.
std::string KernelRelease();
std::string RunningKernelModules();

// Whether the kernel whose modules lie in `moduleDirectory` has the msr driver, as a module or
// built in, by its lists of modules.
bool KernelHasMsrDriver(const std::string& moduleDirectory);

}  // namespace calyra
