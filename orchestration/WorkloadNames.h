// The workload executables' names and where they are found.
#pragma once

namespace calyra {

// The workload executables, found by bare name beside calyra or in its installed ../libexec/calyra.
inline constexpr const char* kCoreWorkload1 = "corewl1.exe";
inline constexpr const char* kCoreWorkload2 = "corewl2.exe";
inline constexpr const char* kMemoryWorkload = "memwl.exe";
inline constexpr const char* kWorkloadNames[] = {kCoreWorkload1, kCoreWorkload2, kMemoryWorkload};

}  // namespace calyra
