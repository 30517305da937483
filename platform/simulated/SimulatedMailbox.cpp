#include "platform/simulated/SimulatedMailbox.h"

#include "platform/Registers.h"
#include "platform/simulated/SimulatedConstants.h"

namespace calyra {

bool SimulatedMailbox::Write(uint64_t request) {
  const auto command = static_cast<uint32_t>(reg::kMailboxCommand.extract(request));
  const uint64_t data = reg::kMailboxData.extract(request);
  switch (command) {
    case reg::kMailboxWriteVoltageOffset: {
      const uint32_t before = voltageOffset;
      voltageOffset = static_cast<uint32_t>(reg::kMailboxVoltageOffset.extract(data));
      answer = reg::kMailboxCompletion.insert(0, sim::kMailboxSuccess);
      return voltageOffset != before;
    }
    case reg::kMailboxReadVoltageOffset:
      answer = reg::kMailboxCompletion.insert(0, sim::kMailboxSuccess) |
               reg::kMailboxVoltageOffset.insert(0, voltageOffset);
      break;
    default:
      answer = reg::kMailboxCompletion.insert(0, sim::kMailboxInvalidCommand);
      break;
  }
  return false;
}

double SimulatedMailbox::VoltageOffsetVolts() const {
  const int32_t units = (voltageOffset & sim::kVoltageOffsetSignBit)
                            ? static_cast<int32_t>(voltageOffset) - sim::kVoltageOffsetRange
                            : static_cast<int32_t>(voltageOffset);
  return units * sim::kVoltageOffsetVoltsPerUnit;
}

}  // namespace calyra
