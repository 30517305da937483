// The workloads' exit statuses.
#pragma once

namespace calyra::workloads {

inline constexpr int kExitDone = 0;
inline constexpr int kExitStartFailure = 1;  // no kernel for this processor, no memory, parent gone
inline constexpr int kExitCommandLine = 2;   // malformed command line, unusable spike socket

}  // namespace calyra::workloads
