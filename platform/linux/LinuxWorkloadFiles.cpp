// Where the host launcher finds a workload program, and which files a root controller refuses.
#include "platform/linux/LinuxWorkloadFiles.h"

#include <sys/stat.h>
#include <unistd.h>

#include <climits>
#include <cstdlib>
#include <filesystem>
#include <vector>

namespace calyra::linux_workloads {

namespace {

// Write permission for the group or others is enough to refuse.
constexpr mode_t kWritableByOthers = S_IWGRP | S_IWOTH;
constexpr const char* kRootRule =
    "; a root calyra runs only workloads that no one but root and calyra's owner can change";

std::string FolderOf(const std::string& path) {
  return std::filesystem::path(path).parent_path().string();
}

// Why others could change `path` (a file or a folder); empty when they cannot.
std::string UnsafeBecause(const std::string& path, const Trust& trust) {
  struct stat status {};
  if (stat(path.c_str(), &status) != 0) return path + " cannot be examined";
  if ((status.st_mode & kWritableByOthers) != 0) {
    return path + " is writable by its group or others";
  }
  // Only root and the trusted owner may own an examined file or folder.
  if (status.st_uid != 0 && status.st_uid != trust.trustedOwner) {
    return path + " belongs to user " + std::to_string(status.st_uid);
  }
  return {};
}

// Why a root controller must not run the file at `path`; empty when it may.
std::string RefusedBecause(const std::string& path, const Trust& trust) {
  // The file and its folder are always examined; when realpath differs, as for a link or ".."
  // parts, the resolved file and its folder are examined too, and the first problem found is
  // reported.
  std::vector<std::string> examined = {path, FolderOf(path)};
  char resolved[PATH_MAX];
  // A path that cannot be resolved is refused outright.
  if (realpath(path.c_str(), resolved) == nullptr) return path + " cannot be examined";
  if (path != resolved) {
    examined.emplace_back(resolved);
    examined.push_back(FolderOf(resolved));
  }
  for (const std::string& each : examined) {
    std::string reason = UnsafeBecause(each, trust);
    if (!reason.empty()) return reason + kRootRule;
  }
  return {};
}

}  // namespace

LookupResult FindWorkload(const std::string& ownFolder, const std::string& name,
                          const Trust& trust) {
  LookupResult result;
  // The outcome stays kMissing, with the reason in `problem`.
  if (ownFolder.empty()) {
    result.problem = "the folder of calyra's executable is unknown";
    return result;
  }
  const std::filesystem::path own(ownFolder);
  // With ownFolder "/opt/x/bin" and name "w", the candidates are "/opt/x/bin/w" and
  // "/opt/x/libexec/calyra/w".
  const std::vector<std::string> candidates = {
      (own / name).string(), (own / kInstalledFolder / name).lexically_normal().string()};
  for (const std::string& candidate : candidates) {
    struct stat status {};
    // Only a name that does not exist moves on; the first candidate that exists decides the
    // outcome even when it is unusable.
    if (stat(candidate.c_str(), &status) != 0) continue;
    result.path = candidate;
    if (!S_ISREG(status.st_mode)) {
      result.outcome = Lookup::kNotRunnable;
      result.problem = candidate + " is not a regular file";
      return result;
    }
    if (access(candidate.c_str(), X_OK) != 0) {
      result.outcome = Lookup::kNotRunnable;
      result.problem = candidate + " may not be run";
      return result;
    }
    // Without strict trust `problem` stays empty, so any executable regular file counts as found.
    if (trust.strict) result.problem = RefusedBecause(candidate, trust);
    result.outcome = result.problem.empty() ? Lookup::kFound : Lookup::kUnsafe;
    return result;
  }
  // The outcome is still kMissing here.
  result.problem = "not found at " + candidates[0] + " or " + candidates[1];
  return result;
}

}  // namespace calyra::linux_workloads
