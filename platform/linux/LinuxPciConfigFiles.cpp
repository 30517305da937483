// Reading PCI configuration bytes through a device's sysfs config file.
#include "platform/linux/LinuxPciConfigFiles.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>

#include "platform/IMSR.h"

namespace calyra {

namespace {
constexpr uint32_t kMaxWidth = 8;
constexpr size_t kPathLength = 64;
// What the kernel serves of a device's configuration space to a user without CAP_SYS_ADMIN.
constexpr uint32_t kStandardHeaderBytes = 64;
}  // namespace

bool ReadPciConfigBytes(const std::string& devicesRoot, uint32_t bus, uint32_t device,
                        uint32_t function, uint32_t offset, uint32_t width, uint64_t& value) {
  value = 0;
  // The byte buffer and the 64-bit result hold at most 8 bytes.
  if (width == 0 || width > kMaxWidth) return false;
  char name[kPathLength];
  // Bus 1, device 0x1f, function 3 gives "/0000:01:1f.3/config".
  std::snprintf(name, sizeof name, "/0000:%02x:%02x.%x/config", bus, device, function);
  const int fd = open((devicesRoot + name).c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  unsigned char bytes[kMaxWidth] = {};
  const ssize_t got = pread(fd, bytes, width, offset);
  close(fd);
  // A short read, such as at an offset past what the kernel serves, fails with value still 0.
  if (got != static_cast<ssize_t>(width)) return false;
  // Little-endian assembly: bytes {0x34, 0x12} give 0x1234.
  for (uint32_t i = 0; i < width; ++i) value |= uint64_t{bytes[i]} << (8 * i);
  return true;
}

uint32_t ReadableConfigBytes(const std::string& devicesRoot) {
  std::error_code error;
  for (const auto& entry : std::filesystem::directory_iterator(devicesRoot, error)) {
    const int fd = open((entry.path() / "config").c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) continue;
    unsigned char byte = 0;
    // One byte just past the standard header tells whether the larger space is served.
    const ssize_t got = pread(fd, &byte, sizeof byte, kStandardHeaderBytes);
    close(fd);
    // The first device that opens decides for all.
    return got == sizeof byte ? kConfigSpaceBytes : kStandardHeaderBytes;
  }
  // No openable device, or an unreadable folder, whose error is swallowed.
  return kConfigSpaceBytes;
}

}  // namespace calyra
