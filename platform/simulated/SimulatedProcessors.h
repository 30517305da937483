// Processor enumeration, CPUID and thread placement on the simulated server.
#pragma once

#include "platform/ProcessorControl.h"
#include "platform/simulated/SimulatedServer.h"

namespace calyra {

// Processor enumeration, CPUID and thread placement on the simulated server. Placement moves
// only the calling thread's view of the server; the host thread itself runs wherever it runs.
class SimulatedProcessors final : public ProcessorControl {
 public:
  explicit SimulatedProcessors(SimulatedServer& server) : server_(server) {}

  CpuidRegisters Cpuid(uint32_t leaf, uint32_t subleaf) override;
  SavedAffinity SaveProcessAffinity() override;
  void RestoreProcessAffinity(const SavedAffinity& saved) override;
  // The node of a processor is its package.
  uint32_t NumaNodeOfProcessor(uint32_t processor) override;

 protected:
  uint32_t BuildTable(LogicalProcessorTable& table, bool& smtEnabled) override;
  bool PinToProcessor(LogicalProcessor processor) override;

 private:
  SimulatedServer& server_;
};

}  // namespace calyra
