// Pinning a workload thread to one processor.
#pragma once

#include <string>

namespace calyra::workloads {

// Pins the calling thread to Linux processor group * 64 + bit. On failure `why` says whether the
// processor does not exist or may not be used, and the thread stays unpinned.
bool PinToProcessor(int group, int bit, std::string& why);

// Pins, and when that fails prints one line saying that the workload runs unpinned.
void PinOrSay(const char* program, int group, int bit);

}  // namespace calyra::workloads
