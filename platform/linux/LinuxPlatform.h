// The real machine on Linux as a backend.
#pragma once

#include <memory>

#include "platform/Platform.h"

namespace calyra {

// The real machine: /dev/cpu/N/msr, PCI sysfs, the CPUID instruction, sched_setaffinity, /proc.
class LinuxPlatform final : public Platform {
 public:
  LinuxPlatform();
  ~LinuxPlatform() override;
  std::string_view Name() const override { return "linux"; }
  std::unique_ptr<IMSR> CreateMSR() override;
  ProcessorControl& Processors() override;
  MemoryFacts& Memory() override;
  Clock& Time() override;

 private:
  std::unique_ptr<ProcessorControl> processors_;
  std::unique_ptr<MemoryFacts> memory_;
  SteadyClock clock_;
};

}  // namespace calyra
