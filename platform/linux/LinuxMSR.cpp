// Register access through /dev/cpu/N/msr and PCI sysfs, with an allow-list of registers to write.
#include "platform/linux/LinuxMSR.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <iostream>
#include <utility>

#include "platform/MMConfig.h"
#include "platform/Registers.h"
#include "platform/linux/LinuxProcessors.h"

namespace calyra {

namespace {

// The short texts go into errorText_ for callers. The longer hint with the remedy goes to standard
// error.
constexpr const char* kDriverNotFound = "MSR driver was not found.";
constexpr const char* kFileNotFound = "MSR file not found.";
constexpr const char* kCannotOpen = "Could not create MSR file.";

// The registers the program writes: turbo switch, uncore ratio limit and overclocking mailbox.
// Anything else could reprogram the processor in ways nobody asked for.
constexpr uint32_t kWritableRegisters[] = {reg::kMiscEnable, reg::kUncoreRatioLimit,
                                           reg::kOverclockingMailbox};

// Used to decode a window offset. Functions are numbered bus * 256 + device * 8 + function, and
// each function spans kConfigSpaceBytes.
constexpr uint32_t kFunctionsPerDevice = 8;
constexpr uint32_t kDevicesPerBus = 32;

// stat follows symlinks, and any failure, not just a missing file, counts as absent.
bool Exists(const std::string& path) {
  struct stat info;
  return stat(path.c_str(), &info) == 0;
}

}  // namespace

// The window base and readable size are found once, here. The initializers read this->paths_
// because the parameter has already been moved from; this relies on paths_ being declared before
// windowBase_ and readableConfigBytes_.
LinuxMSR::LinuxMSR(ProcessorControl& processors, LinuxMSRPaths paths)
    : processors_(processors),
      paths_(std::move(paths)),
      windowBase_(FindConfigWindowBase(this->paths_.mcfgTable, this->paths_.pciDevices)),
      readableConfigBytes_(calyra::ReadableConfigBytes(this->paths_.pciDevices)) {}

LinuxMSR::~LinuxMSR() { CloseDevices(); }

bool LinuxMSR::IsWritableRegister(uint32_t index) {
  return std::find(std::begin(kWritableRegisters), std::end(kWritableRegisters), index) !=
         std::end(kWritableRegisters);
}

std::string LinuxMSR::DevicePath(uint32_t cpu) const {
  return paths_.msrDevices + "/" + std::to_string(cpu) + "/msr";
}

// Closes every device opened so far, so a failed Open leaves no CPU addressable. It returns false
// so Open can return its result directly.
bool LinuxMSR::Fail(const char* text, const std::string& hint) {
  CloseDevices();
  errorText_ = text;
  std::cerr << "calyra: " << hint << "\n";
  return false;
}

void LinuxMSR::CloseDevices() {
  for (const int fd : devices_) {
    if (fd >= 0) close(fd);
  }
  devices_.clear();
}

// Enumerates processors again, so the table and devices_ match. Only the first online CPU's device
// (CPU 0 when the table is empty) decides whether the driver is there. The module is loaded only
// when that device is missing.
bool LinuxMSR::Open() {
  CloseDevices();
  processors_.EnumerateLogicalProcessors();
  const LogicalProcessorTable& online = processors_.Table();
  const std::string first = DevicePath(online.empty() ? 0 : LinuxCpuNumber(online.front()));
  if (!Exists(first)) {
    // The second Exists check shows whether loading made the device appear. If not, the failure is
    // told apart as no driver, a failed load, or a load that produced no device.
    const ModuleLoad load = LoadMsrModule(paths_.modprobeDirectories);
    if (!Exists(first)) {
      if (!KernelHasMsrDriver(paths_.kernelModules)) {
        return Fail(kDriverNotFound,
                    "this kernel has no msr driver (none in " + paths_.kernelModules +
                        "), so no register can be read here; CALYRA_PLATFORM=simulated runs "
                        "calyra on its simulated server.");
      }
      if (load != ModuleLoad::kLoaded) {
        return Fail(kDriverNotFound, first +
                                         " is missing and the msr kernel module could not be "
                                         "loaded; load it as root with `modprobe msr`.");
      }
      return Fail(kFileNotFound, first +
                                     " is missing although `modprobe msr` succeeded; the "
                                     "kernel needs the msr driver (CONFIG_X86_MSR).");
    }
  }
  // Every online CPU is opened read-write; the first one that fails ends Open through Fail.
  for (const LogicalProcessor& processor : online) {
    const uint32_t cpu = LinuxCpuNumber(processor);
    const std::string path = DevicePath(cpu);
    const int fd = open(path.c_str(), O_RDWR | O_CLOEXEC);
    if (fd < 0) {
      const int error = errno;
      if (error == ENOENT) {
        return Fail(kFileNotFound,
                    path + " is missing; load the msr kernel module as root with `modprobe msr`.");
      }
      return Fail(kCannotOpen, "cannot open " + path + " (" + std::strerror(error) +
                                   "); run as root or with the CAP_SYS_RAWIO capability.");
    }
    // Indexed by Linux CPU number, with gaps filled with -1: online CPUs 0 and 2 give size 3 and
    // devices_[1] = -1.
    if (devices_.size() <= cpu) devices_.resize(cpu + 1, -1);
    devices_[cpu] = fd;
  }
  return true;
}

// Maps a table index to its Linux CPU and then to its descriptor. An index past the table, or a
// CPU with no open device, gives -1.
int LinuxMSR::DeviceOf(uint32_t processor) const {
  const LogicalProcessorTable& table = processors_.Table();
  if (processor >= table.size()) return -1;
  const uint32_t cpu = LinuxCpuNumber(table[processor]);
  return cpu < devices_.size() ? devices_[cpu] : -1;
}

// The msr device takes the register index as the file offset. The output is zeroed first, so any
// failure leaves 0.
bool LinuxMSR::ReadMSR(uint32_t processor, uint32_t index, uint64_t* value) {
  *value = 0;
  const int fd = DeviceOf(processor);
  if (fd < 0) return false;
  uint64_t read = 0;
  if (pread(fd, &read, sizeof read, index) != static_cast<ssize_t>(sizeof read)) return false;
  *value = read;
  return true;
}

// The allow-list is checked before any device is touched: kMiscEnable (0x1A0) is written, but
// kPackagePowerLimit (0x610) is refused.
bool LinuxMSR::WriteMSR(uint32_t processor, uint32_t index, const uint64_t* value) {
  if (!IsWritableRegister(index)) return false;
  const int fd = DeviceOf(processor);
  if (fd < 0) return false;
  return pwrite(fd, value, sizeof *value, index) == static_cast<ssize_t>(sizeof *value);
}

// Reads four bytes through sysfs. The low 32 bits are stored whether or not the read succeeded.
bool LinuxMSR::ReadPCIConfig(const PciConfigAddress* request, uint32_t* value) {
  uint64_t dword = 0;
  const bool ok = ReadPciConfigBytes(paths_.pciDevices, request->bus, request->device,
                                     request->function, request->offset, sizeof *value, dword);
  *value = static_cast<uint32_t>(dword);
  return ok;
}

// PCI configuration writes are refused outright.
bool LinuxMSR::WritePCIConfig(const PciConfigWrite*) { return false; }

// Turns a window address back into bus, device and function. For example, windowBase_ + 0x9A150
// gives function index 154 and register 0x150, which is device 154 / 8 = 19, function 154 % 8 = 2,
// bus 154 / 256 = 0.
bool LinuxMSR::ReadPhysical(const uint64_t* address, uint32_t width, uint64_t* value) {
  *value = 0;
  if (!IsPhysicalAccessWidth(width) || windowBase_ == 0 || *address < windowBase_) return false;
  const uint64_t offset = *address - windowBase_;
  if (offset >= kConfigWindowBytes) return false;
  const uint64_t function = offset / kConfigSpaceBytes;
  const uint32_t registerOffset = static_cast<uint32_t>(offset % kConfigSpaceBytes);
  if (registerOffset + width > kConfigSpaceBytes) return false;  // would span two functions
  const uint32_t device = static_cast<uint32_t>(function / kFunctionsPerDevice % kDevicesPerBus);
  const uint32_t bus = static_cast<uint32_t>(function / kFunctionsPerDevice / kDevicesPerBus);
  return ReadPciConfigBytes(paths_.pciDevices, bus, device,
                            static_cast<uint32_t>(function % kFunctionsPerDevice), registerOffset,
                            width, *value);
}

// Hands the request to the shared helper, with this backend as its register accessor.
void LinuxMSR::ReadMMConfig(MMConfigBase base, uint8_t bus, uint32_t device, uint32_t function,
                            uint32_t offset, uint32_t width, uint64_t* value) {
  ReadMMConfigThroughPhysical(*this, base, bus, device, function, offset, width, value);
}

// Physical writes are refused outright.
bool LinuxMSR::WritePhysical(const uint64_t*, uint32_t, const uint64_t*) { return false; }

void LinuxMSR::WriteMMConfig(MMConfigBase base, uint8_t bus, uint32_t device, uint32_t function,
                             uint32_t offset, uint32_t width, const uint64_t* value) {
  WriteMMConfigThroughPhysical(*this, base, bus, device, function, offset, width, value);
}

}  // namespace calyra
