// Register access: model-specific registers, PCI configuration and physical memory reads.
#pragma once

#include <cstdint>
#include <string>

namespace calyra {

// The 16-byte PCI configuration read request: bus, device, function, register offset.
struct PciConfigAddress {
  uint32_t bus = 0;
  uint32_t device = 0;
  uint32_t function = 0;
  uint32_t offset = 0;
};

// The 20-byte PCI configuration write request: the address followed by the dword to write.
struct PciConfigWrite {
  PciConfigAddress address;
  uint32_t value = 0;
};

// Base of the memory-mapped PCI-Express configuration window, low half first.
struct MMConfigBase {
  uint32_t low = 0;
  uint32_t high = 0;
};

// A PCI function's whole configuration space, extended part included.
inline constexpr uint32_t kConfigSpaceBytes = 4096;

// Where a backend has a logical processor's unhalted core and reference cycles counted.
enum class CycleCounters {
  kFixedCounters,  // fixed counters 1 and 2, enabled through their controls 0x38D and 0x38F
  kAperfMperf,     // APERF and MPERF: the same cycles, counted without any programming
};

// The only path to hardware registers: model-specific registers of one logical processor, PCI
// configuration dwords and the memory-mapped configuration window. Logical-processor numbers index
// the logical-processor table. A failed read leaves zero in the caller's buffer.
class IMSR {
 public:
  virtual ~IMSR();
  // Makes register access available (loads or starts whatever the backend needs). On failure it
  // records why in ErrorText.
  virtual bool Open();
  virtual bool ReadMSR(uint32_t processor, uint32_t index, uint64_t* value) = 0;
  virtual bool WriteMSR(uint32_t processor, uint32_t index, const uint64_t* value) = 0;
  virtual bool ReadPCIConfig(const PciConfigAddress* request, uint32_t* value) = 0;
  virtual bool WritePCIConfig(const PciConfigWrite* request) = 0;
  // Width 1, 2, 4 or 8 bytes; any other width fails without touching the hardware.
  virtual bool ReadPhysical(const uint64_t* address, uint32_t width, uint64_t* value) = 0;
  // Reads configuration space through the window; callers use the buffer whatever the outcome.
  virtual void ReadMMConfig(MMConfigBase base, uint8_t bus, uint32_t device, uint32_t function,
                            uint32_t offset, uint32_t width, uint64_t* value) = 0;
  virtual bool WritePhysical(const uint64_t* address, uint32_t width, const uint64_t* value) = 0;
  virtual void WriteMMConfig(MMConfigBase base, uint8_t bus, uint32_t device, uint32_t function,
                             uint32_t offset, uint32_t width, const uint64_t* value) = 0;
  // Fixed for the object's life. A backend whose operating system owns the counter controls
  // offers APERF/MPERF, so that nothing reprograms them behind the system's back.
  virtual CycleCounters CycleCounterSource() const;

  // How many bytes of each PCI function's configuration space this process may read: all 4096,
  // unless the operating system gives this user only the standard header.
  virtual uint32_t ReadableConfigBytes() const;

  const std::string& ErrorText() const { return errorText_; }

 protected:
  std::string errorText_;
};

}  // namespace calyra
