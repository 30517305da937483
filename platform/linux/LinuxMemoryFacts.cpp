// Installed and available memory from /proc/meminfo and per-node sysfs files.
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

// Memory the system could hand out, from a meminfo file (the machine's or a node's): free pages
// plus the file cache and reclaimable slab it gives back on demand. The kernel estimates
// MemAvailable for the whole machine only, so this simple sum, which a node's meminfo also has,
// gives a node and a machine without nodes the same kind of figure. 0 when the free pages cannot
// be read.
double AvailableMB(const std::string& meminfo) {
  uint64_t available = 0;
  if (!linux_files::ReadMeminfoKilobytes(meminfo, "MemFree", available)) return 0.0;
  for (const char* reclaimable : {"Active(file)", "Inactive(file)", "SReclaimable"}) {
    uint64_t kilobytes = 0;
    if (linux_files::ReadMeminfoKilobytes(meminfo, reclaimable, kilobytes)) available += kilobytes;
  }
  return KilobytesToMB(available);
}

}  // namespace

LinuxMemoryFacts::LinuxMemoryFacts(std::string nodeRoot, std::string meminfo)
    : nodeRoot_(std::move(nodeRoot)), meminfo_(std::move(meminfo)) {}

double LinuxMemoryFacts::TotalSystemMemoryMB() {
  uint64_t kilobytes = 0;
  return linux_files::ReadMeminfoKilobytes(meminfo_, "MemTotal", kilobytes)
             ? KilobytesToMB(kilobytes)
             : 0.0;
}

double LinuxMemoryFacts::FreeNodeMemoryMB(uint32_t node) {
  if (linux_files::NumberedEntries(nodeRoot_, "node").empty()) {
    return node == 0 ? AvailableMB(meminfo_) : 0.0;
  }
  return AvailableMB(nodeRoot_ + "/node" + std::to_string(node) + "/meminfo");
}

}  // namespace calyra
