// Online CPUs from sysfs, CPUID and thread affinity on Linux.
#include "platform/linux/LinuxProcessors.h"

#include <cpuid.h>
#include <sched.h>

#include <cerrno>
#include <memory>
#include <set>
#include <utility>

#include "platform/linux/LinuxKernelFiles.h"

namespace calyra {

namespace {

// A dynamically sized CPU set, so hosts with more than CPU_SETSIZE CPUs work.
class CpuSet {
 public:
  // CPU_ALLOC reserves room for `cpus` bits and leaves it uninitialised, so the set is cleared
  // before any Add or Has; Bytes() is that allocation's size, which every *_S macro needs.
  explicit CpuSet(size_t cpus) : count_(cpus), set_(CPU_ALLOC(cpus)) {
    CPU_ZERO_S(Bytes(), set_.get());
  }
  size_t Bytes() const { return CPU_ALLOC_SIZE(count_); }
  size_t Count() const { return count_; }
  cpu_set_t* Get() { return set_.get(); }
  void Add(size_t cpu) { CPU_SET_S(cpu, Bytes(), set_.get()); }
  bool Has(size_t cpu) const { return CPU_ISSET_S(cpu, Bytes(), set_.get()); }

 private:
  struct Free {
    void operator()(cpu_set_t* p) const { CPU_FREE(p); }
  };
  size_t count_;
  std::unique_ptr<cpu_set_t, Free> set_;
};

// Affinity reads start at 1024 bits and double up to 2^20, so at most 11 sizes are tried.
constexpr size_t kInitialCpuSetSize = 1024;
constexpr size_t kLargestCpuSetSize = size_t{1} << 20;

// The calling thread's mask; the kernel refuses a set smaller than its own CPU count, so grow.
bool CurrentThreadAffinity(std::unique_ptr<CpuSet>& result) {
  // EINVAL means the set was smaller than the kernel's CPU count, so the size doubles; any other
  // error ends the search, and running past the largest size also returns false.
  for (size_t size = kInitialCpuSetSize; size <= kLargestCpuSetSize; size *= 2) {
    auto set = std::make_unique<CpuSet>(size);
    if (sched_getaffinity(0, set->Bytes(), set->Get()) == 0) {
      result = std::move(set);
      return true;
    }
    if (errno != EINVAL) return false;
  }
  return false;
}

}  // namespace

LinuxProcessors::LinuxProcessors(std::string cpuRoot) : root_(std::move(cpuRoot)) {}

CpuidRegisters LinuxProcessors::Cpuid(uint32_t leaf, uint32_t subleaf) {
  CpuidRegisters r;
  __cpuid_count(leaf, subleaf, r.eax, r.ebx, r.ecx, r.edx);
  return r;
}

std::string LinuxProcessors::CpuDirectory(uint32_t cpu) const {
  return root_ + "/cpu" + std::to_string(cpu);
}

// Groups online CPUs by core, so threads of one core sit next to each other in the table. For
// example, online "0-3" where CPU 0 lists "0,2" and CPU 1 lists "1,3" gives entries 0, 2, 1, 3 and
// sets smtEnabled. Returns the entry count, or kEnumerationFailed when the online list is missing,
// unparsable or empty.
uint32_t LinuxProcessors::BuildTable(LogicalProcessorTable& table, bool& smtEnabled) {
  std::string text;
  std::vector<uint32_t> online;
  if (!linux_files::ReadText(root_ + "/online", text) || !linux_files::ParseCpuList(text, online) ||
      online.empty()) {
    return kEnumerationFailed;
  }
  const std::set<uint32_t> onlineSet(online.begin(), online.end());
  std::set<uint32_t> placed;
  // Ascending CPU order visits each core at its first CPU; its threads follow it at once.
  for (const uint32_t cpu : online) {
    if (placed.contains(cpu)) continue;
    std::vector<uint32_t> siblings;
    const std::string topology = CpuDirectory(cpu) + "/topology/";
    // core_cpus_list is preferred and thread_siblings_list is tried only if it cannot be read;
    // `text` is reused for either.
    if (!(linux_files::ReadText(topology + "core_cpus_list", text) ||
          linux_files::ReadText(topology + "thread_siblings_list", text)) ||
        !linux_files::ParseCpuList(text, siblings)) {
      siblings = {cpu};  // no topology for this CPU: a core of its own
    }
    uint32_t threads = 0;
    for (const uint32_t sibling : siblings) {
      // Offline siblings are dropped, and insert failing means the CPU was already placed under an
      // earlier core.
      if (!onlineSet.contains(sibling) || !placed.insert(sibling).second) continue;
      // LinuxCpuNumber undoes this split.
      table.push_back({sibling / kProcessorsPerGroup, sibling % kProcessorsPerGroup});
      ++threads;
    }
    // Only ever set to true here, so the caller's starting value stands when no core has two
    // online threads.
    if (threads > 1) smtEnabled = true;
  }
  return static_cast<uint32_t>(table.size());
}

SavedAffinity LinuxProcessors::SaveProcessAffinity() {
  SavedAffinity saved;
  std::unique_ptr<CpuSet> set;
  if (!CurrentThreadAffinity(set)) return saved;
  // One 64-bit word per 64 CPUs, rounded up; the 1024-bit first try gives 16 words.
  saved.words.assign((set->Count() + 63) / 64, 0);
  for (size_t cpu = 0; cpu < set->Count(); ++cpu) {
    if (set->Has(cpu)) saved.words[cpu / 64] |= uint64_t{1} << (cpu % 64);
  }
  return saved;
}

void LinuxProcessors::RestoreProcessAffinity(const SavedAffinity& saved) {
  if (saved.words.empty()) return;  // nothing was saved: leave the thread where it is
  // The set is rebuilt with exactly the saved number of bits, so a saved mask round-trips.
  CpuSet set(saved.words.size() * 64);
  for (size_t cpu = 0; cpu < set.Count(); ++cpu) {
    if (saved.words[cpu / 64] >> (cpu % 64) & 1) set.Add(cpu);
  }
  // A failure here is not reported; the thread keeps its current mask.
  sched_setaffinity(0, set.Bytes(), set.Get());
}

bool LinuxProcessors::PinToProcessor(LogicalProcessor processor) {
  const uint32_t cpu = LinuxCpuNumber(processor);
  // Sized cpu + 1 so the bit for `cpu` lies inside the set; for CPU 5 that is 6 bits, rounded up
  // by CPU_ALLOC_SIZE.
  CpuSet set(cpu + 1);
  set.Add(cpu);
  return sched_setaffinity(0, set.Bytes(), set.Get()) == 0;
}

uint32_t LinuxProcessors::NumaNodeOfProcessor(uint32_t processor) {
  // An index outside the table, or a CPU directory with no "node" entry, both give node 0.
  if (processor >= Table().size()) return 0;
  const auto nodes =
      linux_files::NumberedEntries(CpuDirectory(LinuxCpuNumber(Table()[processor])), "node");
  return nodes.empty() ? 0 : nodes.front();
}

}  // namespace calyra
