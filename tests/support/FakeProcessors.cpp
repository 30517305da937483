// Scripted processors' pinning, sequential tables and vendor leaves.
#include "support/FakeProcessors.h"

#include <algorithm>
#include <cstring>

namespace calyra::test {

bool FakeProcessors::PinToProcessor(LogicalProcessor processor) {
  // The flat index is group × kProcessorsPerGroup + bit, the inverse of SequentialTable; with 64
  // per group, group 1 bit 3 gives 67.
  const uint32_t index = processor.group * kProcessorsPerGroup + processor.bit;
  // A refused pin leaves `current` unchanged, so later CPUID answers still come from the previous
  // processor.
  if (std::find(unpinnable.begin(), unpinnable.end(), index) != unpinnable.end()) return false;
  current = index;
  return true;
}

LogicalProcessorTable SequentialTable(uint32_t count) {
  LogicalProcessorTable table;
  for (uint32_t i = 0; i < count; ++i) {
    table.push_back({i / kProcessorsPerGroup, i % kProcessorsPerGroup});
  }
  return table;
}

CpuidRegisters VendorLeaf(uint32_t highestLeaf, const char* vendor) {
  CpuidRegisters leaf{highestLeaf, 0, 0, 0};
  // Needs at least 12 bytes of vendor text, stored in EBX, EDX, ECX order.
  std::memcpy(&leaf.ebx, vendor, 4);
  std::memcpy(&leaf.edx, vendor + 4, 4);
  std::memcpy(&leaf.ecx, vendor + 8, 4);
  return leaf;
}

}  // namespace calyra::test
