// One package's memory subsystem: controllers, channels, DIMM slots and buffers, per generation.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace calyra {

class CPU;
class IMSR;
class UncoreConfigSpace;

struct DimmSlot {
  bool populated = false;
  int32_t index = 0;
  uint32_t tempOffset = 0;
  uint32_t mtrOffset = 0;
  int32_t temperature = 0;
};

struct MemoryChannel {
  int32_t index = 0;
  uint32_t thermalFunction = 0;
  uint32_t mtrFunction = 0;
  std::vector<DimmSlot> dimms;
};

struct MemoryController {
  bool present = false;
  int32_t index = 0;
  uint32_t mainDevice = 0;
  uint32_t thermalDeviceA = 0;
  uint32_t thermalDeviceB = 0;
  std::vector<MemoryChannel> channels;
};

struct BufferLink {
  int32_t index = 0;
  int32_t number = 0;  // the link number shown to the user
  uint32_t function = 0;
  int32_t temperature = 0;
};

struct MemoryBuffer {
  bool present = false;
  int32_t index = 0;
  int32_t controller = 0;
  uint32_t device = 0;
  std::vector<BufferLink> links;
};

// One package's memory subsystem: which controllers, channels and DIMM slots are populated,
// found once in the memory controllers' configuration registers, and their temperatures on
// request. Generation classes differ only in the constants their constructors set.
class MEM {
 public:
  MEM(IMSR& msr, CPU& cpu, UncoreConfigSpace& uncore);
  virtual ~MEM();
  virtual double dramEnergyRaw();
  virtual void discover();

  // 0 without a read when DIMM temperatures are not available or the slot does not exist.
  int32_t readDimmTemperature(uint32_t controller, uint32_t channel, uint32_t dimm);
  uint32_t readBufferTemperature(uint32_t buffer, uint32_t link);

  bool hasDramPower = false;
  bool hasDimmTemps = false;
  int32_t channelsPerController = 0;
  int32_t dimmsPerChannel = 0;
  int32_t dimmCount = 0;
  int32_t controllerCount = 0;
  int32_t bufferCount = 0;
  int32_t linksPerBuffer = 0;
  uint32_t numaNode = 0;
  std::vector<MemoryController> controllers;
  std::vector<MemoryBuffer> buffers;
  // Why discovery found no DIMM whose temperature can be read, with what would mend it; empty
  // when DIMMs were found or the generation has no DIMM temperatures.
  std::string dimmsUnavailable;

 protected:
  void SetGenerationConstants(bool dramPower, bool dimmTemps, int32_t channels, int32_t dimms,
                              int32_t bufferTotal, int32_t links);

 private:
  uint32_t ReadConfig(uint32_t device, uint32_t function, uint32_t offset);
  std::string WhyNoDimms() const;

  IMSR& msr_;
  CPU& cpu_;
  UncoreConfigSpace& uncore_;
};

class BrannockMEM : public MEM {
 public:
  BrannockMEM(IMSR& msr, CPU& cpu, UncoreConfigSpace& uncore);
};
class BrannockEPMEM : public MEM {
 public:
  BrannockEPMEM(IMSR& msr, CPU& cpu, UncoreConfigSpace& uncore);
};
class TesselEPMEM : public MEM {
 public:
  TesselEPMEM(IMSR& msr, CPU& cpu, UncoreConfigSpace& uncore);
};
class CorvaneEPMEM : public MEM {
 public:
  CorvaneEPMEM(IMSR& msr, CPU& cpu, UncoreConfigSpace& uncore);
};
class EvrathEPMEM : public MEM {
 public:
  EvrathEPMEM(IMSR& msr, CPU& cpu, UncoreConfigSpace& uncore);
};
class GenericMEM : public MEM {
 public:
  GenericMEM(IMSR& msr, CPU& cpu, UncoreConfigSpace& uncore);
};

std::unique_ptr<MEM> CreateMem(CPU& cpu, UncoreConfigSpace& uncore, IMSR& msr);

}  // namespace calyra
