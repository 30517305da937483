// Logical processors as the operating system addresses them: enumeration, CPUID and affinity.
#pragma once

#include <cstdint>
#include <vector>

#include "platform/Cpuid.h"

namespace calyra {

// One logical processor as the operating system addresses it: a processor group and a bit within
// that group's affinity mask.
struct LogicalProcessor {
  uint32_t group = 0;
  uint32_t bit = 0;
};
using LogicalProcessorTable = std::vector<LogicalProcessor>;

inline constexpr uint32_t kEnumerationFailed = 0xFFFFFFFF;
inline constexpr uint32_t kProcessorsPerGroup = 64;

// An affinity mask over all logical processors, bit (group * 64 + bit) per processor.
struct SavedAffinity {
  std::vector<uint64_t> words;
};

// CPUID, processor enumeration and thread placement. The two threads of a core are adjacent in
// the table. Affinity save and restore act on the calling thread only.
class ProcessorControl {
 public:
  virtual ~ProcessorControl() = default;

  // CPUID on the processor the calling thread runs on.
  virtual CpuidRegisters Cpuid(uint32_t leaf, uint32_t subleaf) = 0;

  // Builds the table and SmtEnabled; returns the number of active logical processors or
  // kEnumerationFailed.
  uint32_t EnumerateLogicalProcessors();
  const LogicalProcessorTable& Table() const { return table_; }
  bool SmtEnabled() const { return smtEnabled_; }

  virtual SavedAffinity SaveProcessAffinity() = 0;
  virtual void RestoreProcessAffinity(const SavedAffinity& saved) = 0;
  // Pins the calling thread to entry `processor` of the table; false for a number outside it.
  bool PinCurrentThread(uint32_t processor);

  // NUMA node of a logical processor (0 when the system does not say).
  virtual uint32_t NumaNodeOfProcessor(uint32_t processor) = 0;

 protected:
  // Fills `table` in core order, siblings adjacent, and `smtEnabled`; returns the count or
  // kEnumerationFailed.
  virtual uint32_t BuildTable(LogicalProcessorTable& table, bool& smtEnabled) = 0;
  virtual bool PinToProcessor(LogicalProcessor processor) = 0;

 private:
  LogicalProcessorTable table_;
  bool smtEnabled_ = false;
};

}  // namespace calyra
