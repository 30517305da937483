// The simulated server's registers: scope, source and stored values.
#pragma once

#include <cstdint>
#include <vector>

#include "platform/simulated/SimulatedServerConfig.h"
#include "platform/simulated/SimulatedTopology.h"

namespace calyra {

// Which logical processors share one copy of a register.
enum class RegisterScope : uint8_t { kPackage, kCore, kThread };

// Where a register's value comes from: stored here, computed from the machine's state at the
// moment of the read, or answered by the overclocking mailbox.
enum class RegisterSource : uint8_t { kStored, kDynamic, kMailbox };

struct RegisterDescriptor {
  uint32_t address;
  RegisterScope scope;
  RegisterSource source;
  bool writable;
};

// The model-specific registers the simulated processors implement. Any other address is
// unknown: reading it fails, as it would fault on hardware.
const RegisterDescriptor* FindRegister(uint32_t address);

// Which copy of a scoped register a logical processor sees.
uint32_t RegisterInstance(RegisterScope scope, const VirtualProcessor& processor,
                          uint32_t processorIndex);

// The stored registers: one copy per package, core or thread, starting from the values a
// Dunmere-EP part with the configured signature and sample bit reports after power-on.
class SimulatedRegisterFile {
 public:
  SimulatedRegisterFile(const SimulatedServerConfig& config, const SimulatedTopology& topology);

  uint64_t Read(const RegisterDescriptor& reg, uint32_t instance) const;
  void Write(const RegisterDescriptor& reg, uint32_t instance, uint64_t value);

  // A stored register's value, for the parts of the machine that follow it.
  uint64_t PackageValue(uint32_t address, uint32_t package) const;
  uint64_t CoreValue(uint32_t address, uint32_t coreIndex) const;
  uint64_t ThreadValue(uint32_t address, uint32_t processor) const;

 private:
  size_t Slot(const RegisterDescriptor& reg, uint32_t instance) const;

  // Per stored register (in the order of the register table), where its copies begin.
  std::vector<size_t> firstSlot_;
  std::vector<uint64_t> values_;
};

}  // namespace calyra
