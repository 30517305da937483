// The extended memory test's write, read-back and mismatch count over one block.
#include "workloads/ExtendedTest.h"

namespace calyra::workloads {

std::uint64_t VerifyBlock(std::span<std::uint64_t> block, const DataPattern& pattern,
                          const MismatchReport& report, const AfterWriteHook& afterWrite) {
  for (std::size_t i = 0; i < block.size(); ++i) block[i] = pattern.Word(i);
  if (afterWrite) afterWrite(block);
  // The read-back must come from memory, not from what the compiler remembers of the writes.
  asm volatile("" ::: "memory");
  std::uint64_t mismatches = 0;
  for (std::size_t i = 0; i < block.size(); ++i) {
    const std::uint64_t expected = pattern.Word(i);
    const std::uint64_t found = block[i];
    if (found != expected) {
      ++mismatches;
      report(&block[i], expected, found);
    }
  }
  return mismatches;
}

}  // namespace calyra::workloads
