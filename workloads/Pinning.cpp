// Pinning a workload thread to one Linux processor, saying why when it cannot.
#include "workloads/Pinning.h"

#include <sched.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "workloads/CommandLine.h"
#include "workloads/Output.h"

namespace calyra::workloads {

// Linux numbers processors flat, so group 1, bit 3 becomes processor kProcessorsPerGroup + 3. An
// unknown processor count (sysconf at 0 or below) is reported as a processor that does not exist.
bool PinToProcessor(int group, int bit, std::string& why) {
  const long configured = sysconf(_SC_NPROCESSORS_CONF);
  const long cpu = static_cast<long>(group) * kProcessorsPerGroup + bit;
  if (configured <= 0 || cpu >= configured) {
    why = FormatText("does not exist on this host (%ld processors)", configured);
    return false;
  }
  // The set is sized for the configured count rather than a fixed cpu_set_t, so hosts with more
  // processors than CPU_SETSIZE still work. It is freed on both outcomes.
  cpu_set_t* set = CPU_ALLOC(configured);
  if (set == nullptr) {
    why = "cannot be selected (out of memory)";
    return false;
  }
  const std::size_t size = CPU_ALLOC_SIZE(configured);
  CPU_ZERO_S(size, set);
  CPU_SET_S(static_cast<std::size_t>(cpu), size, set);
  const bool pinned = sched_setaffinity(0, size, set) == 0;
  // errno is saved before CPU_FREE, which could overwrite it before the message is formatted.
  const int error = errno;
  CPU_FREE(set);
  if (!pinned) why = FormatText("is not available to this process (%s)", std::strerror(error));
  return pinned;
}

void PinOrSay(const char* program, int group, int bit) {
  std::string why;
  if (PinToProcessor(group, bit, why)) return;
  Say("%s: processor %d (group %d, bit %d) %s; running unpinned", program,
      group * kProcessorsPerGroup + bit, group, bit, why.c_str());
}

}  // namespace calyra::workloads
