// A machine described by its APIC ids and caches, answering CPUID like a real one.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "support/FakeProcessors.h"

namespace calyra::test {

// One cache level as CPUID leaf 4 describes it.
struct ScriptedCache {
  uint32_t type = 0;  // 1 data, 2 instruction, 3 unified
  uint32_t level = 0;
  uint32_t lineSize = 64;
  uint32_t ways = 8;
  uint32_t sets = 64;
};

// The CPUID answers of a machine described by the APIC id of each logical processor. Every
// processor answers the same identity; leaf 1 and leaf 0xB carry its own APIC id.
struct ScriptedMachine {
  std::vector<uint32_t> apicIds;
  std::string vendor = "GenuineKavex";
  uint32_t highestBasicLeaf = 0xB;
  uint32_t highestExtendedLeaf = 0x80000008;
  uint32_t signatureEax = 0x406F1;
  bool smtFeatureBit = true;       // leaf 1 EDX bit 3
  uint32_t logicalPerPackage = 0;  // leaf 1 EBX bits 23..16
  uint32_t coresPerPackage = 1;    // leaf 4 EAX bits 31..26, plus one
  uint32_t threadLevelShift = 1;   // leaf 0xB; 0 leaves the level out
  uint32_t coreLevelShift = 6;     // leaf 0xB; 0 leaves the level out
  uint32_t extendedCoreIdEcx = 0;  // leaf 0x80000008 ECX
  uint32_t fixedCounters = 3;      // leaf 0xA EDX bits 3..0
  bool invariantTsc = true;        // leaf 0x80000007 EDX bit 8
  bool aperfMperf = true;          // leaf 6 ECX bit 0
  std::string brand;
  std::vector<ScriptedCache> caches;

  FakeProcessors::CpuidScript Script() const;
  // A FakeProcessors whose table lists the processors in order, `smt` as the table's SMT flag.
  FakeProcessors Processors(bool smt) const;
};

// APIC ids of `packages` × `cores` × `threads`, package-major, with the package at bit
// `packageShift` and the core above the thread bit.
std::vector<uint32_t> ApicIds(uint32_t packages, uint32_t cores, uint32_t threads,
                              uint32_t packageShift);

}  // namespace calyra::test
