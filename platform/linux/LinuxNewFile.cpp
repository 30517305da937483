// Creating a new file with O_EXCL and O_NOFOLLOW on Linux.
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

#include "platform/NewFile.h"

namespace calyra {

namespace {
constexpr mode_t kNewFileMode = 0644;
}  // namespace

std::FILE* CreateNewFile(const std::string& name, int& error) {
  const int fd =
      open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, kNewFileMode);
  if (fd < 0) {
    error = errno;
    return nullptr;
  }
  std::FILE* file = fdopen(fd, "wb");
  if (file == nullptr) {
    error = errno;
    close(fd);
  }
  return file;
}

}  // namespace calyra
