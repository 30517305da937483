// Ownership checks of the user's own folders on Linux, with lstat and realpath.
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <vector>

#include "platform/OwnedPaths.h"

namespace calyra {

namespace {

// Group write is left alone: with one private group per user it is the common default.
constexpr mode_t kOthersWrite = S_IWOTH;

std::string OwnerText(uid_t owner) {
  return " belongs to another user (uid " + std::to_string(owner) + ")";
}

// Nobody else may add, rename or remove entries; the sticky bit leaves each entry to its owner.
bool OthersCannotReplaceEntries(const struct stat& info) {
  return (info.st_mode & kOthersWrite) == 0 || (info.st_mode & S_ISVTX) != 0;
}

// A folder that holds this user's entries: this user's or root's, and nobody else may replace
// what it holds.
std::string WhyNotHolder(const std::string& folder) {
  struct stat info {};
  if (stat(folder.c_str(), &info) != 0) return folder + " cannot be read: " + std::strerror(errno);
  if (!S_ISDIR(info.st_mode)) return folder + " is not a folder";
  if (info.st_uid != geteuid() && info.st_uid != 0) return folder + OwnerText(info.st_uid);
  if (!OthersCannotReplaceEntries(info)) return folder + " can be changed by other users";
  return {};
}

// One component, after following it when it is a link: this user's, and a folder whose entries
// nobody else may replace, or a regular file.
std::string WhyNotOwned(const std::string& shown, const struct stat& info, bool mustBeFolder) {
  if (info.st_uid != geteuid()) return shown + OwnerText(info.st_uid);
  if (S_ISDIR(info.st_mode)) {
    if (!OthersCannotReplaceEntries(info)) return shown + " can be changed by other users";
    return {};
  }
  if (mustBeFolder) return shown + " is not a folder";
  if (!S_ISREG(info.st_mode)) return shown + " is not a regular file";
  return {};
}

}  // namespace

std::string WhyNotOwnedPath(const std::string& path, int ownedComponents) {
  std::vector<std::filesystem::path> chain;
  std::filesystem::path component = std::filesystem::path(path).lexically_normal();
  if (component.has_filename() == false) component = component.parent_path();
  for (int i = 0; i < ownedComponents && component.has_relative_path(); ++i) {
    chain.insert(chain.begin(), component);
    component = component.parent_path();
  }
  if (std::string why = WhyNotHolder(component.string()); !why.empty()) return why;

  for (size_t i = 0; i < chain.size(); ++i) {
    const std::string entry = chain[i].string();
    const bool mustBeFolder = i + 1 < chain.size();
    struct stat info {};
    if (lstat(entry.c_str(), &info) != 0) {
      if (errno == ENOENT) return {};
      return entry + " cannot be read: " + std::strerror(errno);
    }
    std::string shown = entry;
    if (S_ISLNK(info.st_mode)) {
      if (info.st_uid != geteuid()) return entry + " is a link that" + OwnerText(info.st_uid);
      char resolved[PATH_MAX];
      if (realpath(entry.c_str(), resolved) == nullptr) {
        return entry + " is a link to nothing usable: " + std::strerror(errno);
      }
      shown = entry + " (a link to " + resolved + ")";
      const std::string holder = std::filesystem::path(resolved).parent_path().string();
      if (std::string why = WhyNotHolder(holder); !why.empty()) return shown + ": " + why;
      if (stat(resolved, &info) != 0) return shown + " cannot be read: " + std::strerror(errno);
    }
    if (std::string why = WhyNotOwned(shown, info, mustBeFolder); !why.empty()) return why;
  }
  return {};
}

std::string UserHomeFolder() {
  if (const char* home = std::getenv("HOME"); home && home[0] == '/') return home;
  if (const struct passwd* entry = getpwuid(geteuid()); entry && entry->pw_dir)
    return entry->pw_dir;
  return {};
}

}  // namespace calyra
