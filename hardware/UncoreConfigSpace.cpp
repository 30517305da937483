// Finding the shared memory-mapped configuration window through package 0.
#include "hardware/UncoreConfigSpace.h"

#include "hardware/CPU.h"
#include "platform/Registers.h"

namespace calyra {

UncoreConfigSpace::UncoreConfigSpace(CPU& package0) {
  const PciConfigAddress address{reg::kWindowBaseBus, reg::kWindowBaseDevice,
                                 reg::kWindowBaseFunction, reg::kWindowBaseOffset};
  uint32_t value = 0;
  package0.RegisterAccess().ReadPCIConfig(&address, &value);
  base = value & reg::kWindowBaseMask;
}

}  // namespace calyra
