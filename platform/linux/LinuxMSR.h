// Register access through the kernel's msr devices and PCI sysfs, and where it finds them.
#pragma once

#include <string>
#include <vector>

#include "platform/IMSR.h"
#include "platform/ProcessorControl.h"
#include "platform/linux/LinuxConfigWindow.h"
#include "platform/linux/LinuxMsrModule.h"
#include "platform/linux/LinuxPciConfigFiles.h"

namespace calyra {

// Where the backend finds the kernel's interfaces; tests point them at fixtures.
struct LinuxMSRPaths {
  std::string msrDevices = "/dev/cpu";  // holds N/msr for every CPU N
  std::vector<std::string> modprobeDirectories = kModprobeDirectories;
  std::string kernelModules = RunningKernelModules();  // the running kernel's module folder
  std::string pciDevices = kSysfsPciDevices;
  std::string mcfgTable = kAcpiMcfgTable;
};

// Register access through the kernel: /dev/cpu/N/msr (the kernel runs each access on CPU N, so no
// pinning), PCI configuration through sysfs, and physical reads only where they fall inside the
// configuration window, which are served from the same sysfs files. Writes are limited to the
// model-specific registers the program sets; nothing else, the performance-counter controls
// included, is ever written.
class LinuxMSR final : public IMSR {
 public:
  // `processors` supplies the logical-processor table that register accesses are addressed by.
  explicit LinuxMSR(ProcessorControl& processors, LinuxMSRPaths paths = {});
  ~LinuxMSR() override;
  LinuxMSR(const LinuxMSR&) = delete;
  LinuxMSR& operator=(const LinuxMSR&) = delete;

  // Opens the device of every online CPU; an offline CPU has none and is not addressed.
  bool Open() override;
  bool ReadMSR(uint32_t processor, uint32_t index, uint64_t* value) override;
  bool WriteMSR(uint32_t processor, uint32_t index, const uint64_t* value) override;
  bool ReadPCIConfig(const PciConfigAddress* request, uint32_t* value) override;
  bool WritePCIConfig(const PciConfigWrite* request) override;
  bool ReadPhysical(const uint64_t* address, uint32_t width, uint64_t* value) override;
  void ReadMMConfig(MMConfigBase base, uint8_t bus, uint32_t device, uint32_t function,
                    uint32_t offset, uint32_t width, uint64_t* value) override;
  bool WritePhysical(const uint64_t* address, uint32_t width, const uint64_t* value) override;
  void WriteMMConfig(MMConfigBase base, uint8_t bus, uint32_t device, uint32_t function,
                     uint32_t offset, uint32_t width, const uint64_t* value) override;
  // The kernel's perf subsystem owns the counter controls (the NMI watchdog and every perf user
  // program them, and the kernel rewrites them as it schedules its events), so cycles come from
  // APERF/MPERF.
  CycleCounters CycleCounterSource() const override { return CycleCounters::kAperfMperf; }
  uint32_t ReadableConfigBytes() const override { return readableConfigBytes_; }

  static bool IsWritableRegister(uint32_t index);

 private:
  std::string DevicePath(uint32_t cpu) const;
  bool Fail(const char* text, const std::string& hint);
  void CloseDevices();
  // The open device of table entry `processor`, or -1.
  int DeviceOf(uint32_t processor) const;

  ProcessorControl& processors_;
  LinuxMSRPaths paths_;
  std::vector<int> devices_;  // indexed by Linux CPU number, -1 where none is open
  uint64_t windowBase_ = 0;   // 0 when the window is unknown: every physical read is refused
  uint32_t readableConfigBytes_ = kConfigSpaceBytes;
};

}  // namespace calyra
