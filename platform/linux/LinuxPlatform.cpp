#include "platform/linux/LinuxPlatform.h"

#include "platform/linux/LinuxMSR.h"
#include "platform/linux/LinuxMemoryFacts.h"
#include "platform/linux/LinuxProcessors.h"

namespace calyra {

LinuxPlatform::LinuxPlatform()
    : processors(std::make_unique<LinuxProcessors>()),
      memory(std::make_unique<LinuxMemoryFacts>()) {}

LinuxPlatform::~LinuxPlatform() = default;

std::unique_ptr<IMSR> LinuxPlatform::CreateMSR() { return std::make_unique<LinuxMSR>(*processors); }

ProcessorControl& LinuxPlatform::Processors() { return *processors; }

MemoryFacts& LinuxPlatform::Memory() { return *memory; }

Clock& LinuxPlatform::Time() { return clock; }

}  // namespace calyra
