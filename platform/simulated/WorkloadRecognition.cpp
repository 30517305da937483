// Reading which processors a workload process loads, and how, from its command line.
#include "platform/simulated/WorkloadRecognition.h"

#include <string_view>

#include "platform/simulated/SimulatedConstants.h"
#include "workloads/CommandLine.h"

namespace calyra {

namespace {

constexpr std::string_view kCoreWorkload1 = "corewl1.exe";
constexpr std::string_view kCoreWorkload2 = "corewl2.exe";
constexpr std::string_view kMemoryWorkload = "memwl.exe";
constexpr double kFullPowerLevel = 100.0;

std::string_view BaseName(std::string_view path) {
  const size_t slash = path.find_last_of('/');
  return slash == std::string_view::npos ? path : path.substr(slash + 1);
}

uint32_t TableEntry(int group, int bit) {
  return static_cast<uint32_t>(group) * workloads::kProcessorsPerGroup + static_cast<uint32_t>(bit);
}

double MemoryDelayUnits(workloads::MemOperation operation) {
  switch (operation) {
    case workloads::MemOperation::kRead:
      return sim::kMemoryDelayUnitsRead;
    case workloads::MemOperation::kWrite:
      return sim::kMemoryDelayUnitsWrite;
    case workloads::MemOperation::kReadWrite:
      return sim::kMemoryDelayUnitsReadWrite;
  }
  return sim::kMemoryDelayUnitsRead;
}

// corewl1 runs its mixed integer kernel whatever the test; in mode 1 it is a PMAX.App spike,
// which the server counts as running from the start since it cannot see the "GO".
LoadKind CoreKind(std::string_view program, int mode) {
  if (program == kCoreWorkload2) return LoadKind::kVector;
  return mode == 1 ? LoadKind::kApp : LoadKind::kInteger;
}

}  // namespace

std::vector<LoadAssignment> RecognizeWorkload(const std::vector<std::string>& argv) {
  if (argv.empty()) return {};
  const std::string_view program = BaseName(argv[0]);
  if (program != kCoreWorkload1 && program != kCoreWorkload2 && program != kMemoryWorkload)
    return {};
  std::vector<const char*> words;
  for (const std::string& word : argv) words.push_back(word.c_str());
  std::string error;
  if (program == kMemoryWorkload) {
    workloads::MemArgs args;
    if (!workloads::ParseMemArgs(words, args, error)) return {};
    const double traffic = 1.0 / (1.0 + args.delay / MemoryDelayUnits(args.operation));
    // The streams keep both threads executing; the delay spins between chunks.
    const ProcessorLoad load{LoadKind::kMemory, 1.0, traffic};
    const uint32_t first = TableEntry(args.group0, args.bit0);
    const uint32_t second = TableEntry(args.group1, args.bit1);
    if (first == second) return {{first, load}};
    return {{first, load}, {second, load}};
  }
  workloads::CoreArgs args;
  if (!workloads::ParseCoreArgs(words, args, error)) return {};
  return {{TableEntry(args.group, args.bit),
           {CoreKind(program, args.mode), args.powerLevel / kFullPowerLevel, 0.0}}};
}

}  // namespace calyra
