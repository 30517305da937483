#include "platform/linux/LinuxMemoryFacts.h"

#include <utility>

#include "platform/linux/LinuxKernelFiles.h"

namespace calyra {

namespace {

// kB to whole MiB, as the byte count shifted right by 20.
constexpr uint32_t kKilobytesToMebibytesShift = 10;

double KilobytesToMB(uint64_t kilobytes) {
  return static_cast<double>(kilobytes >> kKilobytesToMebibytesShift);
}

}  // namespace

LinuxMemoryFacts::LinuxMemoryFacts(std::string nodeRoot, std::string meminfo)
    : nodeRoot(std::move(nodeRoot)), meminfo(std::move(meminfo)) {}

double LinuxMemoryFacts::TotalSystemMemoryMB() {
  uint64_t kilobytes = 0;
  return linux_files::ReadMeminfoKilobytes(meminfo, "MemTotal", kilobytes) ? KilobytesToMB(kilobytes)
                                                                           : 0.0;
}

double LinuxMemoryFacts::FreeNodeMemoryMB(uint32_t node) {
  uint64_t kilobytes = 0;
  if (linux_files::NumberedEntries(nodeRoot, "node").empty()) {
    return node == 0 && linux_files::ReadMeminfoKilobytes(meminfo, "MemAvailable", kilobytes)
               ? KilobytesToMB(kilobytes)
               : 0.0;
  }
  const std::string path = nodeRoot + "/node" + std::to_string(node) + "/meminfo";
  return linux_files::ReadMeminfoKilobytes(path, "MemFree", kilobytes) ? KilobytesToMB(kilobytes)
                                                                       : 0.0;
}

}  // namespace calyra
