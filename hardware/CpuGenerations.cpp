// Picking the processor class of a package from its signature.
#include "hardware/CpuGenerations.h"

namespace calyra {

// Every generation runs the full base constructor first and then sets only its bus clock and
// feature flags.
BrannockCPU::BrannockCPU(uint32_t package, IMSR& msr, ProcessorTopology& topology)
    : CPU(package, msr, topology) {
  SetGenerationConstants(kBusClockHz, true, false);
}

BrannockEPCPU::BrannockEPCPU(uint32_t package, IMSR& msr, ProcessorTopology& topology)
    : CPU(package, msr, topology) {
  SetGenerationConstants(kBusClockHz, true, false);
}

// Corvane and Evrath are the only classes here with uncore ratio control.
CorvaneEPCPU::CorvaneEPCPU(uint32_t package, IMSR& msr, ProcessorTopology& topology)
    : CPU(package, msr, topology) {
  SetGenerationConstants(kBusClockHz, true, true);
}

EvrathEPCPU::EvrathEPCPU(uint32_t package, IMSR& msr, ProcessorTopology& topology)
    : CPU(package, msr, topology) {
  SetGenerationConstants(kBusClockHz, true, true);
}

GenericKavexCPU::GenericKavexCPU(uint32_t package, IMSR& msr, ProcessorTopology& topology)
    : CPU(package, msr, topology) {
  SetGenerationConstants(kBusClockHz, true, false);
}

// The identity is read twice, once for this probe and again in the chosen class. Each read pins
// and restores the thread's affinity.
std::unique_ptr<CPU> CreateCpu(uint32_t package, IMSR& msr, ProcessorTopology& topology) {
  // A plain object is built only to learn the signature.
  const uint32_t masked = CPU(package, msr, topology).ProcessorSignature() & kSteppingMask;
  // The low four bits, the stepping, are cleared first. For example, 0x306C3 becomes 0x306C0 and
  // selects CorvaneEPCPU.
  switch (masked) {
    case signature::kBrannock:
      return std::make_unique<BrannockCPU>(package, msr, topology);
    case signature::kBrannockEP:
    case signature::kTesselClient:
    case signature::kTesselEP:
      return std::make_unique<BrannockEPCPU>(package, msr, topology);
    case signature::kCorvaneClient:
    case signature::kCorvaneEP:
    case signature::kDunmere:
    case signature::kDunmereD:
      return std::make_unique<CorvaneEPCPU>(package, msr, topology);
    case signature::kEvrathEP:
      return std::make_unique<EvrathEPCPU>(package, msr, topology);
    // Unlisted signatures get a 100 MHz bus clock, package energy and no uncore ratio control.
    default:
      return std::make_unique<GenericKavexCPU>(package, msr, topology);
  }
}

}  // namespace calyra
