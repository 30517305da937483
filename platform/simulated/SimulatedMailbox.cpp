#include "platform/simulated/SimulatedMailbox.h"

#include "platform/Registers.h"
#include "platform/simulated/SimulatedConstants.h"

namespace calyra {

void SimulatedMailbox::Write(uint64_t request) {
  const auto command = static_cast<uint32_t>(reg::kMailboxCommand.extract(request));
  const uint64_t data = reg::kMailboxData.extract(request);
  switch (command) {
    case reg::kMailboxWriteVoltageOffset:
      voltageOffset = static_cast<uint32_t>(reg::kMailboxVoltageOffset.extract(data));
      answer = reg::kMailboxCompletion.insert(0, sim::kMailboxSuccess);
      break;
    case reg::kMailboxReadVoltageOffset:
      answer = reg::kMailboxCompletion.insert(0, sim::kMailboxSuccess) |
               reg::kMailboxVoltageOffset.insert(0, voltageOffset);
      break;
    default:
      answer = reg::kMailboxCompletion.insert(0, sim::kMailboxInvalidCommand);
      break;
  }
}

}  // namespace calyra
