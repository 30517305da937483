// Finding a package's populated memory and reading DIMM and buffer temperatures, per generation.
#include "hardware/MEM.h"

#include <algorithm>
#include <string>

#include "hardware/CPU.h"
#include "hardware/CpuGenerations.h"
#include "hardware/ProcessorTopology.h"
#include "hardware/UncoreConfigSpace.h"
#include "platform/IMSR.h"
#include "platform/ProcessorControl.h"
#include "platform/Registers.h"

namespace calyra {

namespace {

// Two controllers are assumed unless discover finds the single-controller platform case below.
constexpr int32_t kControllers = 2;
constexpr uint32_t kConfigWidth = 4;
constexpr uint32_t kPlatformIdSingleController = 2;
// Temperatures outside 1..254 mean discover does not count the slot, so a temperature field
// reading 0 or 255 leaves the slot unpopulated.
constexpr uint32_t kLowestDimmTemperature = 1;
constexpr uint32_t kHighestDimmTemperature = 254;
// These caps keep discover's indexes inside the per-channel and per-slot register tables.
constexpr int32_t kMaxChannels = 4;
constexpr int32_t kMaxDimmsPerChannel = 3;

}  // namespace

MEM::MEM(IMSR& registers, CPU& package, UncoreConfigSpace& configSpace)
    : msr_(registers), cpu_(package), uncore_(configSpace) {}

MEM::~MEM() = default;

// The generation constructors call this, and discover calls it again to zero the channel, DIMM,
// buffer and link counts the constructor set.
void MEM::SetGenerationConstants(bool dramPower, bool dimmTemps, int32_t channels, int32_t dimms,
                                 int32_t bufferTotal, int32_t links) {
  hasDramPower = dramPower;
  hasDimmTemps = dimmTemps;
  channelsPerController = channels;
  dimmsPerChannel = dimms;
  bufferCount = bufferTotal;
  linksPerBuffer = links;
}

// Reads the memory energy status through the package's first logical processor and returns the
// counter field as a raw count. PackageMemoryInfo turns its rate into watts.
double MEM::dramEnergyRaw() {
  uint64_t value = 0;
  msr_.ReadMSR(cpu_.packageProcessor(0), reg::kDramEnergyStatus, &value);
  return static_cast<double>(reg::kEnergyCounter.Extract(value));
}

// Reads kConfigWidth bytes of a device and function's configuration space on the package's uncore
// bus, through the window the uncore reports. The result is truncated to 32 bits and stays 0 if
// the read does not write value.
uint32_t MEM::ReadConfig(uint32_t device, uint32_t function, uint32_t offset) {
  uint64_t value = 0;
  msr_.ReadMMConfig(uncore_.Window(), static_cast<uint8_t>(cpu_.UncoreBus()), device, function,
                    offset, kConfigWidth, &value);
  return static_cast<uint32_t>(value);
}

// Rebuilds controllers, channels, slots and buffers from scratch, so a second call replaces the
// first result. It must run before any temperature read, since readDimmTemperature and
// readBufferTemperature index what it builds.
void MEM::discover() {
  numaNode = cpu_.Topology().Processors().NumaNodeOfProcessor(cpu_.packageProcessor(0));
  controllerCount = kControllers;
  const uint32_t masked = cpu_.ProcessorSignature() & kSteppingMask;
  // On these two signatures with the single-controller platform ID, the channel count drops to 0
  // and DIMM temperatures turn off. The loops then build one controller with no channels, no
  // buffers, and an empty dimmsUnavailable.
  if ((masked == signature::kTesselEP || masked == signature::kBrannockEP) &&
      cpu_.platformId() == kPlatformIdSingleController) {
    SetGenerationConstants(true, false, 0, 0, 0, 0);
    controllerCount = 1;
  }

  // The register tables describe at most four channels of three DIMMs each.
  const int32_t channelCount = std::min(channelsPerController, kMaxChannels);
  const int32_t slotCount = std::min(dimmsPerChannel, kMaxDimmsPerChannel);
  // Clearing first lets discover run again without duplicating entries.
  controllers.clear();
  dimmCount = 0;
  for (int32_t i = 0; i < controllerCount; ++i) {
    MemoryController controller;
    controller.index = i;
    controller.mainDevice = reg::kControllerMainDevice[i];
    controller.thermalDeviceA = reg::kControllerThermalDeviceA[i];
    controller.thermalDeviceB = reg::kControllerThermalDeviceB[i];
    for (int32_t ch = 0; ch < channelCount; ++ch) {
      MemoryChannel channel;
      channel.index = ch;
      channel.thermalFunction = reg::kChannelThermalFunction[ch];
      channel.mtrFunction = reg::kChannelTechnologyFunction[ch];
      for (int32_t d = 0; d < slotCount; ++d) {
        DimmSlot slot;
        slot.index = d;
        slot.tempOffset = reg::kDimmTemperatureOffset[d];
        slot.mtrOffset = reg::kDimmTechnologyOffset[d];
        const uint32_t technology =
            ReadConfig(controller.mainDevice, channel.mtrFunction, slot.mtrOffset);
        uint32_t temperature = 0;
        if (hasDimmTemps) {
          // Channels 0 and 1 read their thermal registers from device A, and channels 2 and 3 from
          // device B.
          const uint32_t device = ch < 2 ? controller.thermalDeviceA : controller.thermalDeviceB;
          temperature = static_cast<uint32_t>(reg::kDimmTemperature.Extract(
              ReadConfig(device, channel.thermalFunction, slot.tempOffset)));
        }
        // A slot counts only when its technology register sets the populated bit and its
        // temperature lies in 1..254. When the generation has no DIMM temperatures, temperature
        // stays 0, so no slot is marked populated and no controller present.
        if ((technology >> reg::kDimmPopulatedBit & 1) != 0 &&
            temperature >= kLowestDimmTemperature && temperature <= kHighestDimmTemperature) {
          slot.populated = true;
          ++dimmCount;
          controller.present = true;
        }
        // Every slot up to slotCount is kept, populated or not, so later indexes match register
        // positions.
        channel.dimms.push_back(slot);
      }
      controller.channels.push_back(std::move(channel));
    }
    controllers.push_back(std::move(controller));
  }

  // The explanation is built only when temperatures were expected and none were found.
  dimmsUnavailable = hasDimmTemps && dimmCount == 0 ? WhyNoDimms() : std::string();

  buffers.clear();
  for (int32_t b = 0; b < bufferCount; ++b) {
    MemoryBuffer buffer;
    buffer.index = b;
    // Buffers pair up per controller: buffers 0 and 1 belong to controller 0, and 2 and 3 to
    // controller 1. A buffer whose controller is missing or has no populated slot stays absent
    // with no links.
    buffer.controller = (b >> 1) & 1;
    const bool even = b % 2 == 0;
    if (buffer.controller < controllerCount && controllers[buffer.controller].present) {
      buffer.present = true;
      buffer.device = reg::kBufferDevice[buffer.controller];
      for (int32_t m = 0; m < linksPerBuffer; ++m) {
        BufferLink link;
        link.index = m;
        // Even buffers show links 0 and 1 and read function 4|m, while odd buffers show links 2
        // and 3 and read function m. So buffer 0's link 1 shows as 1 and reads function 5, and
        // buffer 1's link 1 shows as 3 and reads function 1.
        link.number = even ? m : m + 2;
        link.function = even ? (4u | static_cast<uint32_t>(m)) : static_cast<uint32_t>(m);
        buffer.links.push_back(link);
      }
    }
    buffers.push_back(std::move(buffer));
  }
}

// Returns the first cause that applies, in this order: too little readable configuration space,
// then no configuration window, then no populated slot.
std::string MEM::WhyNoDimms() const {
  const std::string what = "DIMM temperatures are not available: ";
  if (msr_.ReadableConfigBytes() <= reg::kWindowBaseOffset) {
    return what + "the kernel serves this user only the first " +
           std::to_string(msr_.ReadableConfigBytes()) +
           " bytes of each PCI device's configuration space, and the memory controllers' "
           "registers lie beyond them; run calyra as root to have them.";
  }
  const MMConfigBase window = uncore_.Window();
  // Both halves of the window being 0 is taken as the uncore reporting no window.
  if (window.low == 0 && window.high == 0) {
    return what + "no uncore device at PCI 0000:00:05.0 gives the configuration window, where " +
           "this processor generation puts it (a virtual machine has none, and a BIOS may hide " +
           "it), so the memory controllers cannot be reached.";
  }
  return what + "no memory controller of package " + std::to_string(cpu_.PackageNumber()) +
         " reports a populated DIMM slot.";
}

// Reads the register fresh on each call, whether or not discover marked the slot populated. An
// index outside what discover built gives 0 without touching hardware.
int32_t MEM::readDimmTemperature(uint32_t controller, uint32_t channel, uint32_t dimm) {
  if (!hasDimmTemps || controller >= controllers.size() ||
      channel >= controllers[controller].channels.size() ||
      dimm >= controllers[controller].channels[channel].dimms.size()) {
    return 0;
  }
  const MemoryController& owner = controllers[controller];
  const MemoryChannel& slots = owner.channels[channel];
  // The device must be chosen exactly as discover chooses it, or the reading comes from another
  // channel pair's registers.
  const uint32_t device = channel < 2 ? owner.thermalDeviceA : owner.thermalDeviceB;
  return static_cast<int32_t>(reg::kDimmTemperature.Extract(
      ReadConfig(device, slots.thermalFunction, slots.dimms[dimm].tempOffset)));
}

// Returns the whole 32-bit register, not an extracted field. An absent buffer has no links, so the
// link check returns 0 for it.
uint32_t MEM::readBufferTemperature(uint32_t buffer, uint32_t link) {
  if (buffer >= buffers.size() || link >= buffers[buffer].links.size()) return 0;
  return ReadConfig(buffers[buffer].device, buffers[buffer].links[link].function,
                    reg::kBufferTemperatureOffset);
}

BrannockMEM::BrannockMEM(IMSR& msr, CPU& cpu, UncoreConfigSpace& uncore) : MEM(msr, cpu, uncore) {
  SetGenerationConstants(true, false, 2, 2, 0, 0);
}

BrannockEPMEM::BrannockEPMEM(IMSR& msr, CPU& cpu, UncoreConfigSpace& uncore)
    : MEM(msr, cpu, uncore) {
  SetGenerationConstants(true, true, 4, 3, 0, 0);
}

// Four buffers with two links each. Among these classes, only the Tessel, Corvane and Evrath EP
// constructors make discover build buffers.
TesselEPMEM::TesselEPMEM(IMSR& msr, CPU& cpu, UncoreConfigSpace& uncore) : MEM(msr, cpu, uncore) {
  SetGenerationConstants(true, true, 4, 3, 4, 2);
}

CorvaneEPMEM::CorvaneEPMEM(IMSR& msr, CPU& cpu, UncoreConfigSpace& uncore) : MEM(msr, cpu, uncore) {
  SetGenerationConstants(true, true, 4, 3, 4, 2);
}

EvrathEPMEM::EvrathEPMEM(IMSR& msr, CPU& cpu, UncoreConfigSpace& uncore) : MEM(msr, cpu, uncore) {
  SetGenerationConstants(true, true, 4, 3, 4, 2);
}

// With every count at zero, discover builds two controllers with no channels, and
// readDimmTemperature returns 0.
GenericMEM::GenericMEM(IMSR& msr, CPU& cpu, UncoreConfigSpace& uncore) : MEM(msr, cpu, uncore) {
  SetGenerationConstants(false, false, 0, 0, 0, 0);
}

// Chooses the class by the stepping-masked signature, and four signatures share CorvaneEPMEM. The
// object comes back undiscovered, so callers must call discover.
std::unique_ptr<MEM> CreateMem(CPU& cpu, UncoreConfigSpace& uncore, IMSR& msr) {
  switch (cpu.ProcessorSignature() & kSteppingMask) {
    case signature::kBrannock:
      return std::make_unique<BrannockMEM>(msr, cpu, uncore);
    case signature::kBrannockEP:
      return std::make_unique<BrannockEPMEM>(msr, cpu, uncore);
    case signature::kTesselEP:
      return std::make_unique<TesselEPMEM>(msr, cpu, uncore);
    case signature::kCorvaneClient:
    case signature::kCorvaneEP:
    case signature::kDunmere:
    case signature::kDunmereD:
      return std::make_unique<CorvaneEPMEM>(msr, cpu, uncore);
    case signature::kEvrathEP:
      return std::make_unique<EvrathEPMEM>(msr, cpu, uncore);
    default:
      return std::make_unique<GenericMEM>(msr, cpu, uncore);
  }
}

}  // namespace calyra
