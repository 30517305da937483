// Where the memory-mapped PCI configuration window starts on this host.
#pragma once

#include <cstdint>
#include <string>

namespace calyra {

inline constexpr const char* kAcpiMcfgTable = "/sys/firmware/acpi/tables/MCFG";

// The memory-mapped configuration window: 256 buses of 32 devices of 8 functions of 4 KiB
// (kConfigSpaceBytes).
inline constexpr uint64_t kConfigWindowBytes = uint64_t{256} << 20;

// Base of segment 0's window: from the ACPI MCFG table, or else from PCI 0:5.0 offset 0x90 as the
// processor's own uncore reports it. 0 when neither says.
uint64_t FindConfigWindowBase(const std::string& mcfgTable, const std::string& pciDevicesRoot);

}  // namespace calyra
