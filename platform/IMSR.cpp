// The register-access interface's defaults: nothing to open, fixed cycle counters.
#include "platform/IMSR.h"

namespace calyra {

IMSR::~IMSR() = default;

bool IMSR::Open() { return true; }

CycleCounters IMSR::CycleCounterSource() const { return CycleCounters::kFixedCounters; }

uint32_t IMSR::ReadableConfigBytes() const { return kConfigSpaceBytes; }

}  // namespace calyra
