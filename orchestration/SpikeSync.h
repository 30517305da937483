// The maximum-power start: one pipe per workload, then "GO" to all of them together.
#pragma once

#include <chrono>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "orchestration/PmaxThreadData.h"

namespace calyra {

class SpikePipes;

// The maximum-power message: "GO" with its terminating zero, 3 bytes.
inline constexpr char kSpikeGo[] = "GO";

// How long past the pre-spike time the workloads get to connect before the others go ahead.
inline constexpr std::chrono::milliseconds kSpikeConnectGrace{5000};

// Pipe n of package p.
struct SpikePipeNumber {
  uint32_t package;
  uint32_t index;
  bool operator==(const SpikePipeNumber&) const = default;
};

// Makes pipe clypipe<p>_<n> for every selected package p with count[p] workloads, n from 0 to
// count[p] - 1, and waits until every workload has connected, at most the pre-spike time plus
// kSpikeConnectGrace; then it waits the pre-spike time and sends "GO" in package and pipe order to
// every workload that connected. The pipes nobody connected to are added to `missing` when it is
// given. True when every workload got its "GO"; false, with no "GO" sent, when a pipe cannot be
// made or waited on, which `failure` (when given) then names with the reason, or when the run is
// stopped while waiting. Every pipe is closed on return.
bool SpikeSync(SpikePipes& pipes, const PmaxPackageFlags& packageSelected,
               std::span<const uint32_t> count, int32_t preSyncMs,
               std::vector<SpikePipeNumber>* missing = nullptr, std::string* failure = nullptr);

}  // namespace calyra
