// Tests of installed and free memory per node from meminfo files.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "LinuxFixtures.h"
#include "platform/linux/LinuxMemoryFacts.h"

namespace calyra {
namespace {

using testing::TempTree;

// Free 1000000 kB, file pages 600000 + 400000 kB, reclaimable slab 48576 kB: 2000 MiB available,
// although MemFree alone is 976 MiB and the kernel's own estimate, MemAvailable, says 3072.
constexpr const char* kMeminfo =
    "MemTotal:        4194304 kB\n"
    "MemFree:         1000000 kB\n"
    "MemAvailable:    3146751 kB\n"
    "Active:           900000 kB\n"
    "Inactive:         700000 kB\n"
    "Active(anon):     300000 kB\n"
    "Inactive(anon):   300000 kB\n"
    "Active(file):     600000 kB\n"
    "Inactive(file):   400000 kB\n"
    "Slab:              70000 kB\n"
    "SReclaimable:      48576 kB\n"
    "SUnreclaim:        21424 kB\n";

// A node's meminfo in the kernel's layout: every label follows "Node N".
std::string NodeMeminfo(uint32_t node, uint64_t free, uint64_t activeFile, uint64_t inactiveFile,
                        uint64_t reclaimableSlab) {
  const std::string prefix = "Node " + std::to_string(node) + " ";
  auto line = [&](const char* label, uint64_t kilobytes) {
    return prefix + label + " " + std::to_string(kilobytes) + " kB\n";
  };
  return line("MemTotal:", 2097152) + line("MemFree:", free) + line("MemUsed:", 2097152 - free) +
         line("Active:", activeFile + 5000) + line("Inactive:", inactiveFile + 7000) +
         line("Active(anon):", 5000) + line("Inactive(anon):", 7000) +
         line("Active(file):", activeFile) + line("Inactive(file):", inactiveFile) +
         line("FilePages:", activeFile + inactiveFile) + line("Slab:", reclaimableSlab + 3000) +
         line("SReclaimable:", reclaimableSlab) + line("SUnreclaim:", 3000);
}

// Free memory is what the node could hand out: free pages plus the page cache and slab the kernel
// gives back on demand, so a node full of file cache does not look full.
TEST(LinuxMemoryFacts, FreeMemoryPerNumaNodeCountsReclaimablePagesInWholeMebibytes) {
  TempTree tree;
  tree.Write("meminfo", kMeminfo);
  tree.Write("node/node0/meminfo", NodeMeminfo(0, 1048576, 512000, 512000, 2047));
  tree.Write("node/node1/meminfo", NodeMeminfo(1, 204800, 102400, 716800, 1024));
  tree.MakeDirectory("node/power");
  LinuxMemoryFacts memory(tree.Path("node"), tree.Path("meminfo"));
  EXPECT_EQ(memory.TotalSystemMemoryMB(), 4096.0);
  EXPECT_EQ(memory.FreeNodeMemoryMB(0), 2025.0);  // 2074623 kB, rounded down
  EXPECT_EQ(memory.FreeNodeMemoryMB(1), 1001.0);
  EXPECT_EQ(memory.FreeNodeMemoryMB(2), 0.0);
}

TEST(LinuxMemoryFacts, WithoutNumaTheMachinesFreeAndReclaimablePagesAreNodeZeros) {
  TempTree tree;
  tree.Write("meminfo", kMeminfo);
  LinuxMemoryFacts memory(tree.Path("node"), tree.Path("meminfo"));
  EXPECT_EQ(memory.FreeNodeMemoryMB(0), 2000.0);
  EXPECT_EQ(memory.FreeNodeMemoryMB(1), 0.0);
}

// A node file with only its free pages (a kernel that leaves the other lines out) still counts
// them.
TEST(LinuxMemoryFacts, MissingReclaimableLinesCountAsNone) {
  TempTree tree;
  tree.Write("node/node0/meminfo", "Node 0 MemTotal: 2097152 kB\nNode 0 MemFree:  2048999 kB\n");
  LinuxMemoryFacts memory(tree.Path("node"), tree.Path("meminfo"));
  EXPECT_EQ(memory.FreeNodeMemoryMB(0), 2000.0);
}

TEST(LinuxMemoryFacts, UnreadableFilesGiveZero) {
  TempTree tree;
  LinuxMemoryFacts memory(tree.Path("node"), tree.Path("meminfo"));
  EXPECT_EQ(memory.TotalSystemMemoryMB(), 0.0);
  EXPECT_EQ(memory.FreeNodeMemoryMB(0), 0.0);
}

TEST(LinuxMemoryFacts, HostReportsItsMemory) {
  LinuxMemoryFacts memory;
  const double total = memory.TotalSystemMemoryMB();
  EXPECT_GT(total, 0.0);
  EXPECT_GT(memory.FreeNodeMemoryMB(0), 0.0);
  EXPECT_LE(memory.FreeNodeMemoryMB(0), total);
}

}  // namespace
}  // namespace calyra
