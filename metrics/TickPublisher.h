// Turns one caller's sampled records into the tick the metrics feed serves.
#pragma once

#include <cstdint>
#include <vector>

#include "hardware/PackageMemoryInfo.h"
#include "hardware/PackageMetrics.h"
#include "metrics/MetricsFeed.h"
#include "metrics/TickSnapshot.h"

namespace calyra {

class CPU;
class MEM;
class PackageSampler;

// The objects of one package a tick is read from; they belong to the hardware model.
struct SnapshotSource {
  CPU* cpu = nullptr;
  PackageSampler* sampler = nullptr;
  PackageMemoryInfo* memoryInfo = nullptr;
  MEM* mem = nullptr;
};

// Copies a caller's sampled records into a tick on the sampling thread and publishes it. The
// buffers are refilled in place, so once their sizes are known a tick allocates nothing.
class TickPublisher {
 public:
  TickPublisher(std::vector<SnapshotSource> packages, MetricsFeed& feed);

  // Right after package p's records were sampled, packages in order. Reads the power limit and
  // the thermal margin registers, on the sampling thread.
  void Read(uint32_t package, const PackageMetrics& cpu, const MemoryMetrics& memory);
  void Publish(double unixSeconds);

  // For callers that sample nothing else: samples every package into the publisher's own
  // records, reads and publishes. The first call only primes the rates, so no power is shown
  // before there is an interval to measure it over.
  void SampleAndPublish(double unixSeconds);

 private:
  std::vector<SnapshotSource> sources_;
  MetricsFeed& feed_;
  TickSnapshot tick_;
  std::vector<PackageMetrics> cpuRecords_;
  std::vector<MemoryMetrics> memoryRecords_;
  std::vector<char> memoryBuffers_;  // each package's hasMemoryBuffers, asked once
  bool primed_ = false;
};

}  // namespace calyra
