// Installed memory and free memory per NUMA node on Linux.
#pragma once

#include <string>

#include "platform/MemoryFacts.h"

namespace calyra {

inline constexpr const char* kSysfsNodeRoot = "/sys/devices/system/node";
inline constexpr const char* kProcMeminfo = "/proc/meminfo";

// Installed memory from /proc/meminfo and free memory per NUMA node from sysfs, counting the
// pages the system would reclaim. A kernel without NUMA has no node directories; then the whole
// machine's memory stands for node 0.
class LinuxMemoryFacts final : public MemoryFacts {
 public:
  explicit LinuxMemoryFacts(std::string nodeRoot = kSysfsNodeRoot,
                            std::string meminfo = kProcMeminfo);
  double TotalSystemMemoryMB() override;
  double FreeNodeMemoryMB(uint32_t node) override;

 private:
  std::string nodeRoot_;
  std::string meminfo_;
};

}  // namespace calyra
