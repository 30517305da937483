// Reading PCI configuration bytes through sysfs.
#pragma once

#include <cstdint>
#include <string>

namespace calyra {

inline constexpr const char* kSysfsPciDevices = "/sys/bus/pci/devices";

// Reads `width` bytes (at most 8, little-endian) at `offset` of the configuration space of PCI
// segment 0 device bus:device.function through its sysfs "config" file. The file shows root the
// whole 4 KiB extended space. False, with `value` 0, when the device or the bytes are missing.
bool ReadPciConfigBytes(const std::string& devicesRoot, uint32_t bus, uint32_t device,
                        uint32_t function, uint32_t offset, uint32_t width, uint64_t& value);

// How many bytes of configuration space the kernel lets this process read: it gives the
// standard 64-byte header alone to a user without CAP_SYS_ADMIN. Probed on the first device under
// `devicesRoot`; kConfigSpaceBytes when there is none to ask.
uint32_t ReadableConfigBytes(const std::string& devicesRoot);

}  // namespace calyra
