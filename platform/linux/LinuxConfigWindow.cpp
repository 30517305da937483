// Finding the memory-mapped configuration window from ACPI MCFG or the uncore.
#include "platform/linux/LinuxConfigWindow.h"

#include <cstring>

#include "platform/Registers.h"
#include "platform/linux/LinuxKernelFiles.h"
#include "platform/linux/LinuxPciConfigFiles.h"

namespace calyra {

namespace {

// MCFG: a 36-byte ACPI header and 8 reserved bytes, then 16-byte allocations of base address
// (8 bytes), segment group (2), first and last bus (1 each) and 4 reserved bytes.
constexpr size_t kFirstAllocation = 44;
constexpr size_t kAllocationBytes = 16;
constexpr size_t kSegmentOffset = 8;

uint64_t McfgSegmentZeroBase(const std::string& path) {
  std::string table;
  if (!linux_files::ReadText(path, table)) return 0;
  for (size_t at = kFirstAllocation; at + kAllocationBytes <= table.size();
       at += kAllocationBytes) {
    uint64_t base = 0;
    uint16_t segment = 0;
    std::memcpy(&base, table.data() + at, sizeof base);
    std::memcpy(&segment, table.data() + at + kSegmentOffset, sizeof segment);
    if (segment == 0) return base;
  }
  return 0;
}

}  // namespace

uint64_t FindConfigWindowBase(const std::string& mcfgTable, const std::string& pciDevicesRoot) {
  if (const uint64_t base = McfgSegmentZeroBase(mcfgTable)) return base;
  uint64_t dword = 0;
  ReadPciConfigBytes(pciDevicesRoot, reg::kWindowBaseBus, reg::kWindowBaseDevice,
                     reg::kWindowBaseFunction, reg::kWindowBaseOffset, sizeof(uint32_t), dword);
  return dword & reg::kWindowBaseMask;
}

}  // namespace calyra
