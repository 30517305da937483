// The host's processors on Linux: CPUID, online CPUs and thread affinity.
#pragma once

#include <string>

#include "platform/ProcessorControl.h"

namespace calyra {

inline constexpr const char* kSysfsCpuRoot = "/sys/devices/system/cpu";

// The host's processors: the CPUID instruction, the online CPUs of sysfs topology and the calling
// thread's affinity. Linux numbers CPUs flatly, so CPU n is group n / 64, bit n % 64.
class LinuxProcessors final : public ProcessorControl {
 public:
  // `cpuRoot` is the sysfs CPU directory; tests point it at a fixture.
  explicit LinuxProcessors(std::string cpuRoot = kSysfsCpuRoot);

  CpuidRegisters Cpuid(uint32_t leaf, uint32_t subleaf) override;
  // sched_*affinity with pid 0 acts on the calling thread alone, never on the other threads.
  SavedAffinity SaveProcessAffinity() override;
  void RestoreProcessAffinity(const SavedAffinity& saved) override;
  uint32_t NumaNodeOfProcessor(uint32_t processor) override;

 protected:
  uint32_t BuildTable(LogicalProcessorTable& table, bool& smtEnabled) override;
  bool PinToProcessor(LogicalProcessor processor) override;

 private:
  std::string CpuDirectory(uint32_t cpu) const;

  std::string root_;
};

// The flat Linux CPU number of a table entry.
inline uint32_t LinuxCpuNumber(LogicalProcessor processor) {
  return processor.group * kProcessorsPerGroup + processor.bit;
}

}  // namespace calyra
