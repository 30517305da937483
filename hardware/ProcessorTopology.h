// Packages, cores and threads numbered from the APIC ids the logical processors report.
#pragma once

#include <cstdint>
#include <vector>

#include "platform/Cpuid.h"

namespace calyra {

class ProcessorControl;

inline constexpr uint32_t kNoProcessor = 0xFFFFFFFF;

// One logical processor that could be pinned, with its APIC-id fields and the numbers given to it.
struct TopologyNode {
  uint32_t apicId = 0;
  uint32_t packageId = 0;
  uint32_t coreId = 0;
  uint32_t threadId = 0;
  uint32_t packageNumber = 0;
  uint32_t coreNumber = 0;
  uint32_t threadNumber = 0;
  uint32_t packageLocalIndex = 0;
  uint32_t logicalProcessor = 0;
};

// Where a package-local logical processor sits: its core and its thread within that core.
struct ThreadPlace {
  uint32_t core = 0;
  uint32_t thread = 0;
};

struct TopologyCore {
  uint32_t id = 0;
  uint32_t number = 0;
  uint32_t threadCount = 0;
};

struct TopologyPackage {
  uint32_t id = 0;
  uint32_t number = 0;
  uint32_t logicalCount = 0;
  std::vector<TopologyCore> cores;
};

// Packages, cores and threads numbered from 0 in order of first appearance among the logical
// processors, derived from the APIC ids each processor reports.
class ProcessorTopology {
 public:
  explicit ProcessorTopology(ProcessorControl& processors);

  void enumerate();

  uint32_t packageCount() const;
  // A negative package sums over all packages.
  uint32_t coreCount(int32_t package) const;
  // A negative core sums over the cores of the package; a negative package sums core `core` of
  // every package.
  uint32_t threadCount(int32_t package, int32_t core) const;
  // kNoProcessor when any index is out of range.
  uint32_t logicalProcessor(uint32_t package, uint32_t core, uint32_t thread) const;
  uint32_t packageProcessor(uint32_t package, uint32_t index) const;
  // The core and thread of package-local index `index`, as the APIC ids number them: with a CPU
  // offline, a core has fewer threads and the indexes after it move up. {index, 0} out of range.
  ThreadPlace PlaceOf(uint32_t package, uint32_t index) const;

  ProcessorControl& Processors() const { return control_; }
  const std::vector<TopologyNode>& Nodes() const { return nodeList_; }

  bool x2apicTopology = false;
  uint32_t smtMask = 0;
  uint32_t smtShift = 0;
  uint32_t packageMask = 0xFFFFFFFF;
  uint32_t packageShift = 0;
  uint32_t coreMask = 0;

 private:
  void DetectMasks();
  void DetectFromExtendedLeaf();
  void DetectFromLegacyLeaves(uint32_t highestBasicLeaf, const CpuidRegisters& leaf1);
  void DetectFromOtherVendorLeaves(const CpuidRegisters& leaf1);
  void CollectNodes();
  void NumberNodes();
  void BuildTables();
  uint32_t CoreThreadCount(uint32_t package, int32_t core) const;

  ProcessorControl& control_;
  std::vector<TopologyNode> nodeList_;
  std::vector<TopologyPackage> packages_;
  std::vector<std::vector<std::vector<uint32_t>>> coreTable;
  std::vector<std::vector<uint32_t>> packageTable;
  std::vector<std::vector<ThreadPlace>> placeTable_;
};

}  // namespace calyra
