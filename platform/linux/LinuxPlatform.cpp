// The Linux backend's parts: register access, processors, memory facts and clock.
#include "platform/linux/LinuxPlatform.h"

#include "platform/linux/LinuxMSR.h"
#include "platform/linux/LinuxMemoryFacts.h"
#include "platform/linux/LinuxProcessors.h"

namespace calyra {

// memory_ reads the default /proc/meminfo and sysfs node paths.
LinuxPlatform::LinuxPlatform()
    : processors_(std::make_unique<LinuxProcessors>()),
      memory_(std::make_unique<LinuxMemoryFacts>()) {}

LinuxPlatform::~LinuxPlatform() = default;

std::unique_ptr<IMSR> LinuxPlatform::CreateMSR() {
  // Each register accessor borrows processors_, so it must not outlive this platform.
  return std::make_unique<LinuxMSR>(*processors_);
}

ProcessorControl& LinuxPlatform::Processors() { return *processors_; }

MemoryFacts& LinuxPlatform::Memory() { return *memory_; }

Clock& LinuxPlatform::Time() { return clock_; }

}  // namespace calyra
