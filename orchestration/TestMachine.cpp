// Where a package-local logical processor sits, and whether the package has threads.
#include "orchestration/TestMachine.h"

#include "hardware/CPU.h"
#include "hardware/ProcessorTopology.h"

namespace calyra {

LogicalProcessor PlacementOf(const CPU& cpu, uint32_t index) {
  const LogicalProcessorTable& table = cpu.Topology().Processors().Table();
  const uint32_t processor = cpu.packageProcessor(index);
  return processor < table.size() ? table[processor] : LogicalProcessor{};
}

int SmtFlag(const CPU& cpu) { return cpu.SmtIsActive() ? 1 : 0; }

}  // namespace calyra
