// Enumeration, CPUID and thread placement on the simulated server.
#include "platform/simulated/SimulatedProcessors.h"

namespace calyra {

CpuidRegisters SimulatedProcessors::Cpuid(uint32_t leaf, uint32_t subleaf) {
  return server_.Cpuid(leaf, subleaf);
}

SavedAffinity SimulatedProcessors::SaveProcessAffinity() { return server_.SaveAffinity(); }

void SimulatedProcessors::RestoreProcessAffinity(const SavedAffinity& saved) {
  server_.RestoreAffinity(saved);
}

// A processor index outside the topology maps to node 0 instead of failing.
uint32_t SimulatedProcessors::NumaNodeOfProcessor(uint32_t processor) {
  const SimulatedTopology& topology = server_.Topology();
  if (processor >= topology.ProcessorCount()) return 0;
  return topology.Processor(processor).package;
}

// Appends one entry per processor in index order without clearing the table first. SMT is reported
// whenever the shape has more than one thread per core, and the return value is the processor
// count.
uint32_t SimulatedProcessors::BuildTable(LogicalProcessorTable& table, bool& smtEnabled) {
  const SimulatedTopology& topology = server_.Topology();
  for (uint32_t index = 0; index < topology.ProcessorCount(); ++index)
    table.push_back(SimulatedTopology::TableEntry(index));
  smtEnabled = topology.Shape().threadsPerCore > 1;
  return topology.ProcessorCount();
}

// Fails when the logical processor is not in the topology or the server rejects the index; success
// changes only the server's per-thread placement.
bool SimulatedProcessors::PinToProcessor(LogicalProcessor processor) {
  uint32_t index = 0;
  return server_.Topology().IndexOf(processor, index) && server_.PinCurrentThread(index);
}

}  // namespace calyra
