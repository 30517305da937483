// The CPUID answers of a machine described by its APIC ids.
#include "support/ScriptedMachine.h"

#include <cstring>

#include "platform/Cpuid.h"

namespace calyra::test {

namespace {

// Each brand leaf carries 16 bytes of the brand in EAX, EBX, ECX, EDX; part 1 covers bytes 16 to
// 31, and bytes past the brand's end stay zero, so a short brand comes out zero-padded.
CpuidRegisters BrandPart(const std::string& brand, uint32_t part) {
  char bytes[16] = {};
  const size_t start = part * 16;
  // Copying is skipped when the part starts past the brand, since copy would throw there.
  if (start < brand.size()) brand.copy(bytes, 16, start);
  CpuidRegisters registers;
  std::memcpy(&registers.eax, bytes, 4);
  std::memcpy(&registers.ebx, bytes + 4, 4);
  std::memcpy(&registers.ecx, bytes + 8, 4);
  std::memcpy(&registers.edx, bytes + 12, 4);
  return registers;
}

// One leaf 0xB level: EAX the shift, EBX 1 << shift, ECX the type in bits 15..8 with the subleaf,
// EDX the APIC id; e.g. shift 1, type 1, subleaf 0 gives EBX 2, ECX 0x100.
CpuidRegisters TopologyLevel(uint32_t shift, uint32_t type, uint32_t subleaf, uint32_t apicId) {
  return CpuidRegisters{shift, 1u << shift, (type << 8) | subleaf, apicId};
}

}  // namespace

FakeProcessors::CpuidScript ScriptedMachine::Script() const {
  // The machine is copied into the lambda, so the script keeps its answers after this
  // ScriptedMachine changes or is destroyed.
  const ScriptedMachine machine = *this;
  return [machine](uint32_t processor, uint32_t leaf, uint32_t subleaf) -> CpuidRegisters {
    // A processor past the apicIds list answers with APIC id 0.
    const uint32_t apicId = processor < machine.apicIds.size() ? machine.apicIds[processor] : 0;
    switch (leaf) {
      case cpuid_leaf::kVendor:
        return VendorLeaf(machine.highestBasicLeaf, machine.vendor.c_str());
      case cpuid_leaf::kFeatures:
        // EBX takes the low 8 bits of the APIC id into bits 31..24 and logicalPerPackage into
        // 23..16; smtFeatureBit sets EDX bits 3 and 28 together.
        return CpuidRegisters{machine.signatureEax,
                              ((apicId & 0xFF) << 24) | (machine.logicalPerPackage << 16), 0,
                              machine.smtFeatureBit ? (1u << 3) | (1u << 28) : 0};
      case cpuid_leaf::kCacheParameters: {
        // Every subleaf carries the core count minus one in EAX bits 31..26. With no caches
        // listed, subleaf 0 still carries it; past the list, the type field is 0, which ends the
        // cache enumeration.
        const uint32_t coreField = (machine.coresPerPackage - 1) << 26;
        if (subleaf >= machine.caches.size())
          return CpuidRegisters{subleaf == 0 ? coreField : 0, 0, 0, 0};
        const ScriptedCache& cache = machine.caches[subleaf];
        // Level sits in bits 7..5; ways, line size and sets are stored minus one, e.g. 8 ways of
        // 64-byte lines in 64 sets gives EBX 0x01C0003F and ECX 63.
        return CpuidRegisters{coreField | (cache.level << 5) | cache.type,
                              ((cache.ways - 1) << 22) | (cache.lineSize - 1), cache.sets - 1, 0};
      }
      case cpuid_leaf::kExtendedTopology: {
        std::vector<CpuidRegisters> levels;
        // A zero shift leaves its level out, so the present levels take subleaves from 0 in order.
        if (machine.threadLevelShift)
          levels.push_back(TopologyLevel(machine.threadLevelShift, 1, 0, apicId));
        if (machine.coreLevelShift)
          levels.push_back(TopologyLevel(machine.coreLevelShift, 2, 1, apicId));
        if (subleaf < levels.size()) return levels[subleaf];
        // Past the listed levels the answer has type 0, ending the enumeration, while still
        // carrying the APIC id.
        return CpuidRegisters{0, 0, subleaf, apicId};
      }
      case cpuid_leaf::kHighestExtended:
        return CpuidRegisters{machine.highestExtendedLeaf, 0, 0, 0};
      case cpuid_leaf::kThermalPower:
        return CpuidRegisters{0, 0, machine.aperfMperf ? 1u : 0, 0};
      case cpuid_leaf::kPerformanceMonitoring:
        return CpuidRegisters{0x07300403, 0, 0, machine.fixedCounters};
      case cpuid_leaf::kAdvancedPowerManagement:
        return CpuidRegisters{0, 0, 0, machine.invariantTsc ? 1u << 8 : 0};
      case cpuid_leaf::kAddressSizes:
        return CpuidRegisters{0, 0, machine.extendedCoreIdEcx, 0};
      default:
        // The three brand leaves give parts 0, 1 and 2 of the brand; any other leaf answers all
        // zeros.
        if (leaf >= cpuid_leaf::kBrand0 && leaf <= cpuid_leaf::kBrand2) {
          return BrandPart(machine.brand, leaf - cpuid_leaf::kBrand0);
        }
        return CpuidRegisters{};
    }
  };
}

FakeProcessors ScriptedMachine::Processors(bool smt) const {
  // The table lists the processors in order, so processor i answers with apicIds[i].
  return FakeProcessors(SequentialTable(static_cast<uint32_t>(apicIds.size())), smt, Script());
}

std::vector<uint32_t> ApicIds(uint32_t packages, uint32_t cores, uint32_t threads,
                              uint32_t packageShift) {
  std::vector<uint32_t> ids;
  for (uint32_t p = 0; p < packages; ++p) {
    for (uint32_t c = 0; c < cores; ++c) {
      // The thread takes bit 0 and the core starts at bit 1, e.g. package 1, core 1, thread 1 with
      // packageShift 4 gives 16 | 2 | 1 = 19.
      for (uint32_t t = 0; t < threads; ++t) ids.push_back((p << packageShift) | (c << 1) | t);
    }
  }
  return ids;
}

}  // namespace calyra::test
