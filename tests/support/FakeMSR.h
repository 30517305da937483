// A register-file fake that records writes and can fail reads on demand.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "platform/IMSR.h"

namespace calyra::test {

// A register file keyed by (logical processor, register). Reads of registers never set fail and
// zero the buffer; writes are recorded and kept, but for those of refused registers.
class FakeMSR final : public IMSR {
 public:
  struct Write {
    uint32_t processor;
    uint32_t index;
    uint64_t value;
  };

  bool Open() override;
  bool ReadMSR(uint32_t processor, uint32_t index, uint64_t* value) override;
  bool WriteMSR(uint32_t processor, uint32_t index, const uint64_t* value) override;
  bool ReadPCIConfig(const PciConfigAddress* request, uint32_t* value) override;
  bool WritePCIConfig(const PciConfigWrite* request) override;
  bool ReadPhysical(const uint64_t* address, uint32_t width, uint64_t* value) override;
  void ReadMMConfig(MMConfigBase base, uint8_t bus, uint32_t device, uint32_t function,
                    uint32_t offset, uint32_t width, uint64_t* value) override;
  bool WritePhysical(const uint64_t* address, uint32_t width, const uint64_t* value) override;
  void WriteMMConfig(MMConfigBase base, uint8_t bus, uint32_t device, uint32_t function,
                     uint32_t offset, uint32_t width, const uint64_t* value) override;
  CycleCounters CycleCounterSource() const override { return cycleCounters; }
  uint32_t ReadableConfigBytes() const override { return readableConfigBytes; }

  void Set(uint32_t processor, uint32_t index, uint64_t value) {
    registers[{processor, index}] = value;
  }
  uint64_t Get(uint32_t processor, uint32_t index) const {
    return registers.at({processor, index});
  }

  std::map<std::pair<uint32_t, uint32_t>, uint64_t> registers;
  std::map<uint64_t, uint64_t> physical;                                       // address -> value
  std::map<std::tuple<uint32_t, uint32_t, uint32_t, uint32_t>, uint32_t> pci;  // (b, d, f, offset)
  std::vector<Write> writes;
  std::vector<std::pair<uint32_t, uint32_t>> reads;          // (processor, register)
  std::vector<std::pair<uint64_t, uint32_t>> physicalReads;  // (address, width)
  // Runs after every recorded write, so a test can make a register answer like hardware.
  std::function<void(const Write&)> onWrite;
  // Registers whose writes fail as a kernel refuses them: not recorded, not kept.
  std::set<uint32_t> refusedWrites;
  CycleCounters cycleCounters = CycleCounters::kFixedCounters;
  uint32_t readableConfigBytes = kConfigSpaceBytes;
  bool openSucceeds = true;
  std::string openError = "MSR driver was not found.";
};

}  // namespace calyra::test
