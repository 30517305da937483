// Combining two loads that share one simulated processor.
#include "platform/simulated/SimulatedLoad.h"

#include <algorithm>

namespace calyra {

namespace {

// How much a kind demands of the processor, least first.
int Demand(LoadKind kind) {
  switch (kind) {
    case LoadKind::kIdle:
      return 0;
    case LoadKind::kMemory:
      return 1;
    case LoadKind::kInteger:
      return 2;
    case LoadKind::kApp:
      return 3;
    case LoadKind::kVector:
      return 4;
  }
  return 0;
}

}  // namespace

ProcessorLoad CombineLoads(const ProcessorLoad& a, const ProcessorLoad& b) {
  return {Demand(a.kind) >= Demand(b.kind) ? a.kind : b.kind, std::min(1.0, a.busy + b.busy),
          std::min(1.0, a.traffic + b.traffic)};
}

}  // namespace calyra
