// Enumerating logical processors from CPUID and numbering packages, cores and threads.
#include "hardware/ProcessorTopology.h"

#include "hardware/Vendor.h"
#include "platform/ProcessorControl.h"

namespace calyra {

namespace {

constexpr uint32_t kAllOnes = 0xFFFFFFFF;
constexpr uint32_t kFirstExtendedTopologyLeaf = 11;
constexpr uint32_t kSmtFeatureBit = 1u << 3;  // leaf 1 EDX, as the topology has always read it
// Level types come from ECX bits 8..15 of each extended topology subleaf.
constexpr uint32_t kLevelTypeThread = 1;
constexpr uint32_t kLevelTypeCore = 2;
// Guards against a processor that never ends its list of levels.
constexpr uint32_t kMaxTopologyLevels = 256;

// EBX bits 0..15 give the logical processors at a level, and 0 marks the end of the level list.
uint32_t LevelProcessorCount(const CpuidRegisters& level) { return level.ebx & 0xFFFF; }
// Leaf 1 EBX gives the logical processors per package in bits 16..23 and the initial APIC ID in
// bits 24..31.
uint32_t LogicalPerPackage(const CpuidRegisters& leaf1) { return (leaf1.ebx >> 16) & 0xFF; }
uint32_t InitialApicId(const CpuidRegisters& leaf1) { return leaf1.ebx >> 24; }

// The smallest b with 2^b >= x; 0 for 0 and 1.
uint32_t BitsFor(uint32_t x) {
  // For example, BitsFor(6) is 3, because 8 is the first power of two not below 6, and BitsFor(8)
  // is also 3. The loop never goes past 32.
  uint32_t bits = 0;
  while (bits < 32 && (uint64_t{1} << bits) < x) ++bits;
  return bits;
}

// Shifting a 32-bit value by 32 is undefined, so 32 or more bits returns all ones directly.
uint32_t LowMask(uint32_t bits) { return bits >= 32 ? kAllOnes : (1u << bits) - 1; }

}  // namespace

ProcessorTopology::ProcessorTopology(ProcessorControl& processors) : control_(processors) {}

// The order is required: nodes are decoded with the masks, numbered from the nodes, and the tables
// built from the numbers.
void ProcessorTopology::enumerate() {
  DetectMasks();
  CollectNodes();
  NumberNodes();
  BuildTables();
}

// Only the two recognised vendor classes set masks, and any other result leaves them as they were.
void ProcessorTopology::DetectMasks() {
  const CpuidRegisters leaf0 = control_.Cpuid(cpuid_leaf::kVendor, 0);
  const uint32_t highestBasicLeaf = leaf0.eax;
  const CpuidRegisters leaf1 = control_.Cpuid(cpuid_leaf::kFeatures, 0);
  const int vendor = ClassifyVendor(VendorString(leaf0), BaseFamily(leaf1));

  if (vendor == kVendorKavex) {
    // The extended leaf is used when its subleaf 0 reports a nonzero processor count. CollectNodes
    // then reads each APIC ID from that leaf's EDX.
    if (highestBasicLeaf >= kFirstExtendedTopologyLeaf) {
      x2apicTopology = LevelProcessorCount(control_.Cpuid(cpuid_leaf::kExtendedTopology, 0)) != 0;
    }
    if ((leaf1.edx & kSmtFeatureBit) == 0) {
      // Each logical processor is its own package.
      coreMask = 0;
      smtMask = 0;
      smtShift = 0;
      // The package ID becomes the whole APIC ID, and core and thread IDs are 0.
      packageMask = kAllOnes;
      packageShift = 0;
    } else if (x2apicTopology) {
      DetectFromExtendedLeaf();
    } else {
      DetectFromLegacyLeaves(highestBasicLeaf, leaf1);
    }
  } else if (vendor == kVendorOther) {
    DetectFromOtherVendorLeaves(leaf1);
  }
}

void ProcessorTopology::DetectFromExtendedLeaf() {
  bool threadLevelSeen = false;
  bool coreLevelSeen = false;
  uint32_t coreLevelMask = 0;
  // Walks the subleaves until one reports no processors. The thread level's shift sets the SMT
  // bits, and the core level's shift sets where the package ID starts.
  for (uint32_t subleaf = 0; subleaf < kMaxTopologyLevels; ++subleaf) {
    const CpuidRegisters level = control_.Cpuid(cpuid_leaf::kExtendedTopology, subleaf);
    if (LevelProcessorCount(level) == 0) break;
    const uint32_t shift = level.eax & 0x1F;
    const uint32_t type = (level.ecx >> 8) & 0xFF;
    if (type == kLevelTypeThread) {
      threadLevelSeen = true;
      smtShift = shift;
      smtMask = ~(kAllOnes << shift);
    } else if (type == kLevelTypeCore) {
      coreLevelSeen = true;
      packageShift = shift;
      packageMask = kAllOnes << shift;
      coreLevelMask = ~(kAllOnes << shift);
    }
  }
  // Without a thread level, the masks stay as they were.
  if (!threadLevelSeen) return;
  if (coreLevelSeen) {
    // The core bits lie above the thread bits and below the package. A thread shift of 1 and a
    // core shift of 5 give smtMask 0x1, coreMask 0x1E and packageShift 5.
    coreMask = coreLevelMask ^ smtMask;
  } else {
    // Without a core level, everything above the thread bits is the package.
    coreMask = 0;
    packageMask = ~smtMask;
    packageShift = smtShift;
  }
}

// For example, 16 logical processors and 8 cores give 2 threads, smtShift 1, smtMask 0x1, coreMask
// 0xE, packageShift 4 and packageMask ~0xF.
void ProcessorTopology::DetectFromLegacyLeaves(uint32_t highestBasicLeaf,
                                               const CpuidRegisters& leaf1) {
  const uint32_t logical = LogicalPerPackage(leaf1);
  uint32_t cores = 1;
  if (highestBasicLeaf >= cpuid_leaf::kCacheParameters) {
    // EAX bits 26..31 of subleaf 0, plus one, give the core count.
    cores = (control_.Cpuid(cpuid_leaf::kCacheParameters, 0).eax >> 26) + 1;
  }
  // Integer division rounds down when the logical count is not a multiple of the core count.
  const uint32_t threads = logical / cores;
  smtShift = BitsFor(threads);
  smtMask = LowMask(smtShift);
  packageShift = BitsFor(threads) + BitsFor(cores);
  coreMask = LowMask(BitsFor(cores)) << smtShift;
  packageMask = ~(coreMask | smtMask);
}

void ProcessorTopology::DetectFromOtherVendorLeaves(const CpuidRegisters& leaf1) {
  const uint32_t logical = LogicalPerPackage(leaf1);
  // Without the address-sizes leaf, every bit below the package is a core bit and there are no SMT
  // bits.
  if (control_.Cpuid(cpuid_leaf::kHighestExtended, 0).eax < cpuid_leaf::kAddressSizes) {
    smtMask = 0;
    smtShift = 0;
    packageShift = BitsFor(logical);
    coreMask = LowMask(packageShift);
    packageMask = ~coreMask;
    return;
  }
  const uint32_t ecx = control_.Cpuid(cpuid_leaf::kAddressSizes, 0).ecx;
  // A nonzero size in ECX bits 12..15 gives the core bits directly. Otherwise the bits are derived
  // from ECX bits 0..7.
  const uint32_t coreIdSize = (ecx >> 12) & 0xF;
  uint32_t coreBits = 0;
  uint32_t packageCoreMask = 0;
  if (coreIdSize == 0) {
    coreBits = BitsFor(ecx & 0xFF);
    packageCoreMask = LowMask(coreBits);
  } else {
    coreBits = coreIdSize;
    packageCoreMask = ~(kAllOnes << coreBits);
  }
  // The remaining logical bits are threads. 8 logical processors with 2 core bits give 2 threads,
  // smtShift 1, coreMask 0x6, packageMask ~0x7 and packageShift 3.
  const uint32_t threads = coreBits >= 32 ? 0 : logical >> coreBits;
  smtShift = BitsFor(threads);
  coreMask = packageCoreMask << smtShift;
  smtMask = LowMask(smtShift);
  packageMask = ~(coreMask | smtMask);
  packageShift = coreBits + smtShift;
}

void ProcessorTopology::CollectNodes() {
  nodeList_.clear();
  // Pins the current thread to each processor in turn so CPUID reports that processor's APIC ID,
  // then restores the saved affinity.
  const SavedAffinity saved = control_.SaveProcessAffinity();
  uint32_t count = control_.EnumerateLogicalProcessors();
  // A failed enumeration counts as a machine with no processors.
  if (count == kEnumerationFailed) count = 0;
  for (uint32_t processor = 0; processor < count; ++processor) {
    // Processors that cannot be pinned are skipped, so the logicalProcessor values in nodeList_
    // can have gaps.
    if (!control_.PinCurrentThread(processor)) continue;
    const uint32_t apicId = x2apicTopology
                                ? control_.Cpuid(cpuid_leaf::kExtendedTopology, 0).edx
                                : InitialApicId(control_.Cpuid(cpuid_leaf::kFeatures, 0));
    TopologyNode node;
    node.apicId = apicId;
    // The shift guards avoid an undefined 32-bit shift.
    node.packageId = packageShift >= 32 ? 0 : (apicId & packageMask) >> packageShift;
    node.coreId = smtShift >= 32 ? 0 : (apicId & coreMask) >> smtShift;
    node.threadId = apicId & smtMask;
    node.logicalProcessor = processor;
    nodeList_.push_back(node);
  }
  control_.RestoreProcessAffinity(saved);
}

// Packages get dense numbers in order of first appearance, cores get dense numbers within their
// package, and threads are counted per core, all in nodeList_ order. Nodes with the same package
// and core IDs become threads of one core.
void ProcessorTopology::NumberNodes() {
  packages_.clear();
  for (TopologyNode& node : nodeList_) {
    TopologyPackage* package = nullptr;
    for (TopologyPackage& candidate : packages_) {
      if (candidate.id == node.packageId) package = &candidate;
    }
    // The pointer is taken after push_back and used only within this iteration, so growth of
    // packages_ cannot leave it dangling.
    if (package == nullptr) {
      packages_.push_back(
          TopologyPackage{node.packageId, static_cast<uint32_t>(packages_.size()), 0, {}});
      package = &packages_.back();
    }
    TopologyCore* core = nullptr;
    for (TopologyCore& candidate : package->cores) {
      if (candidate.id == node.coreId) core = &candidate;
    }
    if (core == nullptr) {
      package->cores.push_back(
          TopologyCore{node.coreId, static_cast<uint32_t>(package->cores.size()), 0});
      core = &package->cores.back();
    }
    node.packageNumber = package->number;
    node.coreNumber = core->number;
    node.threadNumber = core->threadCount++;
    node.packageLocalIndex = package->logicalCount++;
  }
}

// coreTable maps package, core and thread to a logical processor; packageTable maps package and
// local index to one; placeTable_ maps package and local index to core and thread numbers. Each
// lookup scans nodeList_, so building is quadratic in the processor count.
void ProcessorTopology::BuildTables() {
  auto findNode = [this](auto matches) {
    for (const TopologyNode& node : nodeList_) {
      if (matches(node)) return node.logicalProcessor;
    }
    // kNoProcessor is returned when no node matches.
    return kNoProcessor;
  };
  coreTable.assign(packages_.size(), {});
  packageTable.assign(packages_.size(), {});
  placeTable_.assign(packages_.size(), {});
  for (const TopologyPackage& package : packages_) {
    placeTable_[package.number].resize(package.logicalCount);
  }
  for (const TopologyNode& node : nodeList_) {
    placeTable_[node.packageNumber][node.packageLocalIndex] = {node.coreNumber, node.threadNumber};
  }
  for (const TopologyPackage& package : packages_) {
    const uint32_t p = package.number;
    for (const TopologyCore& core : package.cores) {
      std::vector<uint32_t> threads;
      for (uint32_t t = 0; t < core.threadCount; ++t) {
        threads.push_back(findNode([&](const TopologyNode& n) {
          return n.packageNumber == p && n.coreNumber == core.number && n.threadNumber == t;
        }));
      }
      coreTable[p].push_back(std::move(threads));
    }
    for (uint32_t k = 0; k < package.logicalCount; ++k) {
      packageTable[p].push_back(findNode(
          [&](const TopologyNode& n) { return n.packageNumber == p && n.packageLocalIndex == k; }));
    }
  }
}

uint32_t ProcessorTopology::packageCount() const { return static_cast<uint32_t>(packages_.size()); }

// A negative package sums the cores of every package, and a package past the end gives 0.
uint32_t ProcessorTopology::coreCount(int32_t package) const {
  if (package < 0) {
    uint32_t sum = 0;
    for (const TopologyPackage& each : packages_) sum += static_cast<uint32_t>(each.cores.size());
    return sum;
  }
  if (static_cast<uint32_t>(package) >= packages_.size()) return 0;
  return static_cast<uint32_t>(packages_[package].cores.size());
}

uint32_t ProcessorTopology::CoreThreadCount(uint32_t package, int32_t core) const {
  if (package >= packages_.size()) return 0;
  const std::vector<TopologyCore>& cores = packages_[package].cores;
  if (core < 0) {
    uint32_t sum = 0;
    for (const TopologyCore& each : cores) sum += each.threadCount;
    return sum;
  }
  if (static_cast<uint32_t>(core) >= cores.size()) return 0;
  return cores[core].threadCount;
}

// Negative arguments mean all, so threadCount(-1, -1) counts every enumerated logical processor.
uint32_t ProcessorTopology::threadCount(int32_t package, int32_t core) const {
  if (package >= 0) return CoreThreadCount(static_cast<uint32_t>(package), core);
  uint32_t sum = 0;
  for (uint32_t p = 0; p < packages_.size(); ++p) sum += CoreThreadCount(p, core);
  return sum;
}

uint32_t ProcessorTopology::logicalProcessor(uint32_t package, uint32_t core,
                                             uint32_t thread) const {
  if (package >= coreTable.size() || core >= coreTable[package].size() ||
      thread >= coreTable[package][core].size()) {
    return kNoProcessor;
  }
  return coreTable[package][core][thread];
}

ThreadPlace ProcessorTopology::PlaceOf(uint32_t package, uint32_t index) const {
  // An unknown place falls back to core number index, thread 0.
  if (package >= placeTable_.size() || index >= placeTable_[package].size()) return {index, 0};
  return placeTable_[package][index];
}

uint32_t ProcessorTopology::packageProcessor(uint32_t package, uint32_t index) const {
  // kNoProcessor is returned for indexes outside the table, just as in logicalProcessor.
  if (package >= packageTable.size() || index >= packageTable[package].size()) return kNoProcessor;
  return packageTable[package][index];
}

}  // namespace calyra
