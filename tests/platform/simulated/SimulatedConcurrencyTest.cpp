// Tests of the simulated server read from several threads while time and load change.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "platform/Cpuid.h"
#include "platform/Registers.h"
#include "platform/simulated/SimulatedMachine.h"

namespace calyra::test {
namespace {

// Views, logger and sampler read the server from their own threads while time moves on, the load
// changes and controls are written: each reader keeps its own placement and sees counters that
// never run backwards.
TEST(SimulatedConcurrency, ReadersOnSeveralThreadsKeepTheirPlacementAndMonotonicCounters) {
  SimulatedMachine machine(ShapedConfig(2, 4, 2));
  constexpr uint32_t kReaders = 8;
  constexpr int kRounds = 2000;
  std::atomic<bool> stop{false};
  std::atomic<int> faults{0};

  std::thread timekeeper([&] {
    while (!stop) machine.clock.AdvanceMicroseconds(100);
  });
  // The load changes under the readers, as workloads start and end.
  std::thread scripter([&] {
    for (int change = 0; !stop; ++change) {
      machine.load.SetRange(change % kReaders, kReaders / 2,
                            {change % 2 ? LoadKind::kVector : LoadKind::kIdle, 1.0, 0.0});
      std::this_thread::yield();
    }
  });
  std::vector<std::thread> readers;
  for (uint32_t processor = 0; processor < kReaders; ++processor) {
    readers.emplace_back([&, processor] {
      ProcessorControl& processors = machine.platform.Processors();
      processors.PinCurrentThread(processor);
      const uint32_t apicId = processors.Cpuid(cpuid_leaf::kExtendedTopology, 0).edx;
      uint64_t lastTsc = 0;
      uint64_t lastMperf = 0;
      for (int round = 0; round < kRounds; ++round) {
        if (processors.Cpuid(cpuid_leaf::kExtendedTopology, 0).edx != apicId) ++faults;
        const uint64_t tsc = machine.Read(processor, reg::kTimeStampCounter);
        const uint64_t mperf = machine.Read(processor, reg::kMperf);
        if (tsc < lastTsc || mperf < lastMperf) ++faults;
        lastTsc = tsc;
        lastMperf = mperf;
        machine.Write(processor, reg::kGlobalPerfControl,
                      round % 2 ? reg::kGlobalControlFixedCounters : 0);
        machine.Write(processor, reg::kOverclockingMailbox,
                      uint64_t{reg::kMailboxReadVoltageOffset} << 32);
        machine.Read(processor, reg::kFixedCounter0 + 1);
        machine.Read(processor, reg::kPackageEnergyStatus);
      }
    });
  }
  for (std::thread& reader : readers) reader.join();
  stop = true;
  timekeeper.join();
  scripter.join();
  EXPECT_EQ(faults.load(), 0);
  // The main thread never pinned, so it still runs on processor 0.
  EXPECT_EQ(machine.platform.Processors().Cpuid(cpuid_leaf::kExtendedTopology, 0).edx, 0u);
}

}  // namespace
}  // namespace calyra::test
