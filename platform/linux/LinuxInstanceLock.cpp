#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <iostream>

#include "platform/InstanceLock.h"

namespace calyra {

namespace {

constexpr mode_t kPrivateDirectoryMode = 0700;
constexpr mode_t kLockFileMode = 0600;
constexpr const char* kRuntimeDirectoryVariable = "XDG_RUNTIME_DIR";
constexpr const char* kFallbackDirectoryPrefix = "/tmp/calyra-";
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

// A per-user directory nobody else can plant a lock file in: the session's runtime directory, or a
// private one in /tmp. A directory there that another user made, or a symlink, is refused, so
// nobody can hold our lock or point it elsewhere.
bool LockDirectory(std::string& directory) {
  const char* runtime = std::getenv(kRuntimeDirectoryVariable);
  if (runtime && runtime[0] == '/') {
    directory = runtime;
  } else {
    directory = kFallbackDirectoryPrefix + std::to_string(geteuid());
    if (mkdir(directory.c_str(), kPrivateDirectoryMode) != 0 && errno != EEXIST) return false;
  }
  struct stat info;
  if (lstat(directory.c_str(), &info) != 0 || !S_ISDIR(info.st_mode) || info.st_uid != geteuid()) {
    std::cerr << "calyra: " << directory
              << " is not a directory of this user; cannot take the instance lock.\n";
    return false;
  }
  return true;
}

}  // namespace

std::unique_ptr<InstanceLock> TryAcquireInstanceLock(const std::string& name) {
  if (name.empty() || name.find('/') != std::string::npos) return nullptr;
  std::string directory;
  if (!LockDirectory(directory)) return nullptr;
  const std::string path = directory + "/" + name + kLockSuffix;
  // Close-on-exec, so workloads started later never inherit and prolong the lock.
  const int fd = open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, kLockFileMode);
  if (fd < 0) return nullptr;
  if (flock(fd, LOCK_EX | LOCK_NB) != 0) {
    close(fd);
    return nullptr;
  }
  return std::make_unique<FileInstanceLock>(fd);
}

}  // namespace calyra
