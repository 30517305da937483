// The overclocking mailbox of one simulated package.
#pragma once

#include <cstdint>

namespace calyra {

// The overclocking mailbox of one package. A write posts a command; the next read returns its
// answer: completion code in bits 39..32, busy bit 63 clear (the simulated firmware answers at
// once) and, for the read command, the voltage offset in the data bits it was written in.
class SimulatedMailbox {
 public:
  // True when the request changed the voltage offset.
  bool Write(uint64_t request);
  uint64_t Read() const { return answer_; }
  // The offset the package's cores run with: the field is two's complement in 1/1024 V.
  double VoltageOffsetVolts() const;

 private:
  uint64_t answer_ = 0;
  uint32_t voltageOffset_ = 0;  // the offset field (data bits 31..21) as last written
};

}  // namespace calyra
