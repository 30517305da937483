// Register access that passes every access through and counts the reads, for the benchmarks.
#pragma once

#include <atomic>
#include <cstdint>

#include "platform/IMSR.h"

namespace calyra::bench {

// Passes every access through and counts the register reads.
class CountingMSR final : public IMSR {
 public:
  // Keeps only a reference, so `inner` must outlive this wrapper.
  explicit CountingMSR(IMSR& inner) : target_(inner) {}

  bool ReadMSR(uint32_t processor, uint32_t index, uint64_t* value) override {
    // Incremented before forwarding, so failed reads are counted too; no other access touches the
    // count.
    ++registerReads;
    return target_.ReadMSR(processor, index, value);
  }
  bool WriteMSR(uint32_t processor, uint32_t index, const uint64_t* value) override {
    return target_.WriteMSR(processor, index, value);
  }
  bool ReadPCIConfig(const PciConfigAddress* request, uint32_t* value) override {
    return target_.ReadPCIConfig(request, value);
  }
  bool WritePCIConfig(const PciConfigWrite* request) override {
    return target_.WritePCIConfig(request);
  }
  bool ReadPhysical(const uint64_t* address, uint32_t width, uint64_t* value) override {
    return target_.ReadPhysical(address, width, value);
  }
  void ReadMMConfig(MMConfigBase base, uint8_t bus, uint32_t device, uint32_t function,
                    uint32_t offset, uint32_t width, uint64_t* value) override {
    target_.ReadMMConfig(base, bus, device, function, offset, width, value);
  }
  bool WritePhysical(const uint64_t* address, uint32_t width, const uint64_t* value) override {
    return target_.WritePhysical(address, width, value);
  }
  void WriteMMConfig(MMConfigBase base, uint8_t bus, uint32_t device, uint32_t function,
                     uint32_t offset, uint32_t width, const uint64_t* value) override {
    target_.WriteMMConfig(base, bus, device, function, offset, width, value);
  }
  // Forwarded too, so the benchmark sees the inner access's cycle counter source.
  CycleCounters CycleCounterSource() const override { return target_.CycleCounterSource(); }

  // Atomic so that sampling threads can count while the benchmark reads the total. It is public,
  // so a caller can read it or set it back to zero between measurements.
  std::atomic<uint64_t> registerReads{0};

 private:
  IMSR& target_;
};

}  // namespace calyra::bench
