// A processor set whose CPUID answers are scripted per logical processor.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <utility>
#include <vector>

#include "platform/ProcessorControl.h"

namespace calyra::test {

// A processor set whose CPUID answers are scripted per logical processor. CPUID answers for the
// processor the (single) test thread was last pinned to; unpinned, for processor 0.
class FakeProcessors final : public ProcessorControl {
 public:
  // answer(processor, leaf, subleaf)
  using CpuidScript = std::function<CpuidRegisters(uint32_t, uint32_t, uint32_t)>;

  FakeProcessors(LogicalProcessorTable table, bool smt, CpuidScript script)
      : layout_(std::move(table)), smtEnabled_(smt), answer_(std::move(script)) {}

  CpuidRegisters Cpuid(uint32_t leaf, uint32_t subleaf) override {
    return answer_(current, leaf, subleaf);
  }
  SavedAffinity SaveProcessAffinity() override { return SavedAffinity{{current}}; }
  void RestoreProcessAffinity(const SavedAffinity& saved) override {
    current = static_cast<uint32_t>(saved.words.at(0));
  }
  uint32_t NumaNodeOfProcessor(uint32_t) override { return 0; }

  std::vector<uint32_t> unpinnable;  // processors whose pinning fails
  bool failEnumeration = false;
  uint32_t current = 0;

 protected:
  uint32_t BuildTable(LogicalProcessorTable& table, bool& smt) override {
    if (failEnumeration) return kEnumerationFailed;
    table = layout_;
    smt = smtEnabled_;
    return static_cast<uint32_t>(layout_.size());
  }
  bool PinToProcessor(LogicalProcessor processor) override;

 private:
  LogicalProcessorTable layout_;
  bool smtEnabled_;
  CpuidScript answer_;
};

// A table of `count` processors in group g = i / 64, bit i % 64.
LogicalProcessorTable SequentialTable(uint32_t count);

// Writes a 12-character vendor name into leaf 0's EBX, EDX, ECX.
CpuidRegisters VendorLeaf(uint32_t highestLeaf, const char* vendor);

}  // namespace calyra::test
