// Enumerating logical processors and pinning the calling thread, over a backend's table.
#include "platform/ProcessorControl.h"

namespace calyra {

uint32_t ProcessorControl::EnumerateLogicalProcessors() {
  table_.clear();
  smtEnabled_ = false;
  const uint32_t count = BuildTable(table_, smtEnabled_);
  if (count == kEnumerationFailed) table_.clear();
  return count;
}

bool ProcessorControl::PinCurrentThread(uint32_t processor) {
  if (processor >= table_.size()) return false;
  return PinToProcessor(table_[processor]);
}

}  // namespace calyra
