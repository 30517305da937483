#pragma once

#include <cstdint>
#include <span>

#include "orchestration/PmaxThreadData.h"

namespace calyra {

class SpikePipes;

// The maximum-power message: "GO" with its terminating zero, 3 bytes.
inline constexpr char kSpikeGo[] = "GO";

// Makes pipe clypipe<p>_<n> for every selected package p with count[p] workloads, n from 0 to
// count[p] - 1, waits until every workload has connected, waits the pre-spike time and sends
// "GO" to all of them in package and pipe order. True when every workload got its "GO"; false,
// with no "GO" sent, when a pipe cannot be made or the run is stopped while waiting. Every pipe is
// closed on return.
bool SpikeSync(SpikePipes& pipes, const PmaxPackageFlags& packageSelected,
               std::span<const uint32_t> count, int32_t preSyncMs);

}  // namespace calyra
