// The processor generations we know, as classes of constants, and the factory that picks one.
#pragma once

#include <cstdint>
#include <memory>

#include "hardware/CPU.h"

namespace calyra {

inline constexpr uint32_t kSteppingMask = 0xFFFFFFF0;

// Processor signatures with the stepping cleared.
namespace signature {
inline constexpr uint32_t kBrannock = 0x206A0;
inline constexpr uint32_t kBrannockEP = 0x206D0;
inline constexpr uint32_t kTesselClient = 0x306A0;
inline constexpr uint32_t kTesselEP = 0x306E0;
inline constexpr uint32_t kCorvaneClient = 0x306C0;
inline constexpr uint32_t kCorvaneEP = 0x306F0;
inline constexpr uint32_t kDunmere = 0x406F0;
inline constexpr uint32_t kDunmereD = 0x50660;
inline constexpr uint32_t kEvrathEP = 0x50650;
}  // namespace signature

inline constexpr double kBusClockHz = 100000000.0;

class BrannockCPU : public CPU {
 public:
  BrannockCPU(uint32_t package, IMSR& msr, ProcessorTopology& topology);
};

class BrannockEPCPU : public CPU {
 public:
  BrannockEPCPU(uint32_t package, IMSR& msr, ProcessorTopology& topology);
};

class CorvaneEPCPU : public CPU {
 public:
  CorvaneEPCPU(uint32_t package, IMSR& msr, ProcessorTopology& topology);
};

class EvrathEPCPU : public CPU {
 public:
  EvrathEPCPU(uint32_t package, IMSR& msr, ProcessorTopology& topology);
};

class GenericKavexCPU : public CPU {
 public:
  GenericKavexCPU(uint32_t package, IMSR& msr, ProcessorTopology& topology);
};

// Builds the processor object of `package`, of the generation its signature names.
std::unique_ptr<CPU> CreateCpu(uint32_t package, IMSR& msr, ProcessorTopology& topology);

}  // namespace calyra
