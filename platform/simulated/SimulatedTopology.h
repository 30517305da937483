// The simulated machine's layout of packages, cores and threads, and their APIC ids.
#pragma once

#include <cstdint>
#include <vector>

#include "platform/ProcessorControl.h"
#include "platform/simulated/SimulatedServerConfig.h"

namespace calyra {

// One virtual logical processor: where it sits in the machine and the APIC id it reports.
struct VirtualProcessor {
  uint32_t package = 0;
  uint32_t core = 0;       // within the package
  uint32_t thread = 0;     // within the core
  uint32_t coreIndex = 0;  // over the machine, package by package
  uint32_t apicId = 0;
};

// The simulated machine's layout: logical processors package by package, core by core, the
// threads of a core adjacent. Entry i is processor group i / 64, bit i % 64; a core's threads
// occupy an even and the following odd entry, so they never straddle two groups.
class SimulatedTopology {
 public:
  explicit SimulatedTopology(const SimulatedShape& shape);

  const SimulatedShape& Shape() const { return shape_; }
  uint32_t ProcessorCount() const { return static_cast<uint32_t>(processors_.size()); }
  uint32_t CoreCount() const { return shape_.packages * shape_.coresPerPackage; }
  uint32_t LogicalPerPackage() const { return shape_.coresPerPackage * shape_.threadsPerCore; }
  const VirtualProcessor& Processor(uint32_t index) const { return processors_[index]; }

  static LogicalProcessor TableEntry(uint32_t index);
  // The index of a table entry; false when no processor has it.
  bool IndexOf(LogicalProcessor entry, uint32_t& index) const;

  // APIC-id layout: thread in bit 0, core from bit 1 (the thread level's shift), package from
  // PackageShift.
  uint32_t PackageShift() const { return packageShift_; }

  // The bus of the package's uncore devices (memory controllers and their thermal sensors).
  uint32_t UncoreBus(uint32_t package) const;
  // The package whose uncore sits on `bus`; false for any other bus.
  bool PackageOfBus(uint32_t bus, uint32_t& package) const;

 private:
  SimulatedShape shape_;
  uint32_t packageShift_ = 0;
  std::vector<VirtualProcessor> processors_;
};

}  // namespace calyra
