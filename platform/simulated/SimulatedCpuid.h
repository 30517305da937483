// The CPUID answers of the simulated processors.
#pragma once

#include <array>
#include <cstdint>

#include "platform/Cpuid.h"
#include "platform/simulated/SimulatedTopology.h"

namespace calyra {

// The CPUID answers of the simulated processors. Everything but the APIC ids is the same on
// every logical processor, as on a machine built from identical packages.
class SimulatedCpuid {
 public:
  SimulatedCpuid(const SimulatedTopology& topology, uint32_t signature);

  CpuidRegisters Query(uint32_t processor, uint32_t leaf, uint32_t subleaf) const;

 private:
  CpuidRegisters Features(const VirtualProcessor& processor) const;
  CpuidRegisters Cache(uint32_t subleaf) const;
  CpuidRegisters Topology(const VirtualProcessor& processor, uint32_t subleaf) const;
  CpuidRegisters Brand(uint32_t leaf) const;

  const SimulatedTopology& topology_;
  uint32_t signature_;
  std::array<uint32_t, 12> brandWords_{};
};

}  // namespace calyra
