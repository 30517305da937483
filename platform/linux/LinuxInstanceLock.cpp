// The windowed program's single-instance lock on Linux: an flock in a folder of this user's own.
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <iostream>

#include "platform/InstanceLock.h"
#include "platform/OwnedPaths.h"

namespace calyra {

namespace {

constexpr mode_t kPrivateDirectoryMode = 0700;
constexpr mode_t kLockFileMode = 0600;
constexpr const char* kRuntimeDirectoryVariable = "XDG_RUNTIME_DIR";
constexpr const char* kCacheHomeVariable = "XDG_CACHE_HOME";
constexpr const char* kDefaultCacheFolder = "/.cache";
constexpr const char* kLockFolderName = "/calyra";
constexpr const char* kLockSuffix = ".lock";

// The kernel drops an flock when its descriptor closes, also when the process dies.
class FileInstanceLock final : public InstanceLock {
 public:
  explicit FileInstanceLock(int fd) : fd_(fd) {}
  ~FileInstanceLock() override { close(fd_); }
  FileInstanceLock(const FileInstanceLock&) = delete;
  FileInstanceLock& operator=(const FileInstanceLock&) = delete;

 private:
  int fd_;
};

// The session's runtime directory, which the session manager made for this user alone. One that
// is a symlink or another user's is refused, so nobody can hold our lock or point it elsewhere.
bool RuntimeLockDirectory(const std::string& directory, std::string& why) {
  struct stat info;
  if (lstat(directory.c_str(), &info) != 0 || !S_ISDIR(info.st_mode) || info.st_uid != geteuid()) {
    why = directory + " is not a directory of this user";
    return false;
  }
  return true;
}

// Without a runtime directory: a private folder in the user's own cache folder. A shared folder
// such as /tmp would let any user make our folder first.
bool CacheLockDirectory(std::string& directory, std::string& why) {
  std::string cache;
  if (const char* variable = std::getenv(kCacheHomeVariable); variable && variable[0] == '/') {
    cache = variable;
  } else if (const std::string home = UserHomeFolder(); !home.empty()) {
    cache = home + kDefaultCacheFolder;
  } else {
    why = "neither XDG_RUNTIME_DIR, XDG_CACHE_HOME nor a home folder is known";
    return false;
  }
  directory = cache + kLockFolderName;
  // Checked before anything is made in them, and again once both exist.
  why = WhyNotOwnedPath(directory, 2);
  if (!why.empty()) return false;
  for (const std::string& folder : {cache, directory}) {
    if (mkdir(folder.c_str(), kPrivateDirectoryMode) != 0 && errno != EEXIST) {
      why = folder + " cannot be made: " + std::strerror(errno);
      return false;
    }
  }
  why = WhyNotOwnedPath(directory, 2);
  return why.empty();
}

bool LockDirectory(std::string& directory, std::string& why) {
  const char* runtime = std::getenv(kRuntimeDirectoryVariable);
  if (runtime && runtime[0] == '/') {
    directory = runtime;
    return RuntimeLockDirectory(directory, why);
  }
  return CacheLockDirectory(directory, why);
}

}  // namespace

std::unique_ptr<InstanceLock> TryAcquireInstanceLock(const std::string& name,
                                                     std::string* whyUnusable) {
  std::string why;
  const auto unusable = [&why, whyUnusable]() -> std::unique_ptr<InstanceLock> {
    std::cerr << "calyra: cannot take the instance lock: " << why << ".\n";
    if (whyUnusable) *whyUnusable = why;
    return nullptr;
  };
  if (name.empty() || name.find('/') != std::string::npos) {
    why = "\"" + name + "\" is not a lock name";
    return unusable();
  }
  std::string directory;
  if (!LockDirectory(directory, why)) return unusable();
  const std::string path = directory + "/" + name + kLockSuffix;
  // Close-on-exec, so workloads started later never inherit and prolong the lock.
  const int fd = open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, kLockFileMode);
  if (fd < 0) {
    why = path + " cannot be opened: " + std::strerror(errno);
    return unusable();
  }
  if (flock(fd, LOCK_EX | LOCK_NB) != 0) {
    const int error = errno;
    close(fd);
    if (error == EWOULDBLOCK) return nullptr;
    why = path + " cannot be locked: " + std::strerror(error);
    return unusable();
  }
  return std::make_unique<FileInstanceLock>(fd);
}

}  // namespace calyra
