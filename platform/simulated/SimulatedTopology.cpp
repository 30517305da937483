// Numbering the simulated processors and mapping packages to uncore buses.
#include "platform/simulated/SimulatedTopology.h"

#include <bit>

#include "platform/simulated/SimulatedConstants.h"

namespace calyra {

SimulatedTopology::SimulatedTopology(const SimulatedShape& shape)
    : shape_(shape),
      packageShift_(sim::kThreadLevelShift + std::bit_width(shape.coresPerPackage - 1)) {
  for (uint32_t package = 0; package < shape.packages; ++package) {
    for (uint32_t core = 0; core < shape.coresPerPackage; ++core) {
      for (uint32_t thread = 0; thread < shape.threadsPerCore; ++thread) {
        VirtualProcessor processor;
        processor.package = package;
        processor.core = core;
        processor.thread = thread;
        processor.coreIndex = package * shape.coresPerPackage + core;
        // Processors are pushed package by package, then core, then thread, so a processor's
        // position in processors_ is its table index.
        processor.apicId = (package << packageShift_) | (core << sim::kThreadLevelShift) | thread;
        processors_.push_back(processor);
      }
    }
  }
}

LogicalProcessor SimulatedTopology::TableEntry(uint32_t index) {
  return {index / kProcessorsPerGroup, index % kProcessorsPerGroup};
}

bool SimulatedTopology::IndexOf(LogicalProcessor entry, uint32_t& index) const {
  if (entry.bit >= kProcessorsPerGroup) return false;
  // The product is widened to 64 bits so that a large group number cannot wrap around into an
  // index that looks valid.
  const uint64_t candidate = uint64_t{entry.group} * kProcessorsPerGroup + entry.bit;
  if (candidate >= processors_.size()) return false;
  index = static_cast<uint32_t>(candidate);
  return true;
}

uint32_t SimulatedTopology::UncoreBus(uint32_t package) const {
  // Buses are handed out from the top down: package 0 gets kBusCount - 1, and each later package
  // sits busesPerPackage lower.
  const uint32_t busesPerPackage = sim::kBusCount / shape_.packages;
  return sim::kBusCount - 1 - package * busesPerPackage;
}

bool SimulatedTopology::PackageOfBus(uint32_t bus, uint32_t& package) const {
  // Inverts UncoreBus by trying each package in turn.
  for (uint32_t candidate = 0; candidate < shape_.packages; ++candidate) {
    if (UncoreBus(candidate) == bus) {
      package = candidate;
      return true;
    }
  }
  return false;
}

}  // namespace calyra
