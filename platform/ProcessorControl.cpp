#include "platform/ProcessorControl.h"

namespace calyra {

uint32_t ProcessorControl::EnumerateLogicalProcessors() {
  table.clear();
  smtEnabled = false;
  const uint32_t count = BuildTable(table, smtEnabled);
  if (count == kEnumerationFailed) table.clear();
  return count;
}

bool ProcessorControl::PinCurrentThread(uint32_t processor) {
  if (processor >= table.size()) return false;
  return PinToProcessor(table[processor]);
}

}  // namespace calyra
