// Answering the simulated overclocking mailbox's commands and holding its voltage offset.
#include "platform/simulated/SimulatedMailbox.h"

#include "platform/Registers.h"
#include "platform/simulated/SimulatedConstants.h"

namespace calyra {

// The command and data fields are taken from the request. Only the write command changes state,
// and only the offset field of its data is kept. The answer is stored for the next Read, and
// commands other than the two voltage-offset commands answer invalid command.
bool SimulatedMailbox::Write(uint64_t request) {
  const auto command = static_cast<uint32_t>(reg::kMailboxCommand.Extract(request));
  const uint64_t data = reg::kMailboxData.Extract(request);
  switch (command) {
    case reg::kMailboxWriteVoltageOffset: {
      const uint32_t before = voltageOffset_;
      voltageOffset_ = static_cast<uint32_t>(reg::kMailboxVoltageOffset.Extract(data));
      answer_ = reg::kMailboxCompletion.Insert(0, sim::kMailboxSuccess);
      // The result is true only when the new field differs from the old one, so rewriting the same
      // offset reports no change.
      return voltageOffset_ != before;
    }
    case reg::kMailboxReadVoltageOffset:
      // The read command answers success with the stored offset in the same field it was written
      // in.
      answer_ = reg::kMailboxCompletion.Insert(0, sim::kMailboxSuccess) |
                reg::kMailboxVoltageOffset.Insert(0, voltageOffset_);
      break;
    default:
      answer_ = reg::kMailboxCompletion.Insert(0, sim::kMailboxInvalidCommand);
      break;
  }
  return false;
}

double SimulatedMailbox::VoltageOffsetVolts() const {
  // With the sign bit set, the field stands for its value less kVoltageOffsetRange. The largest
  // field value is therefore -1 unit.
  const int32_t units = (voltageOffset_ & sim::kVoltageOffsetSignBit)
                            ? static_cast<int32_t>(voltageOffset_) - sim::kVoltageOffsetRange
                            : static_cast<int32_t>(voltageOffset_);
  return units * sim::kVoltageOffsetVoltsPerUnit;
}

}  // namespace calyra
