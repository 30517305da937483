// Where the host launcher finds a workload program, and which files a root controller refuses.
#pragma once

#include <sys/types.h>

#include <string>

namespace calyra::linux_workloads {

// The installed folder of the workloads, relative to the folder of the controller's executable.
inline constexpr const char* kInstalledFolder = "../libexec/calyra";

enum class Lookup {
  kFound,
  kMissing,      // in none of the folders
  kNotRunnable,  // not a regular file, or without execute permission
  kUnsafe,       // a root controller does not run it: others could have changed it
};

struct LookupResult {
  Lookup outcome = Lookup::kMissing;
  std::string path;     // the file found or refused
  std::string problem;  // what was expected where, or why the file was refused; empty when found
};

// Who may have put a program where the controller looks for it. `trustedOwner` (the owner of the
// controller's executable) and root may own the file and its folder; nobody else may write either.
struct Trust {
  bool strict = false;  // the controller runs as root
  uid_t trustedOwner = 0;
};

// Looks for the bare name `name` in `ownFolder` (the folder of the controller's executable), then
// in the installed folder beside it, and nowhere else: never on PATH, never in the current
// directory. The first file of that name decides. With `trust.strict` the file, its folder and,
// for a link, the file it leads to and that file's folder must be safe from other users.
LookupResult FindWorkload(const std::string& ownFolder, const std::string& name,
                          const Trust& trust);

}  // namespace calyra::linux_workloads
