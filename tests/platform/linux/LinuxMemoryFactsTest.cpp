#include <gtest/gtest.h>

#include "LinuxFixtures.h"
#include "platform/linux/LinuxMemoryFacts.h"

namespace calyra {
namespace {

using testing::TempTree;

constexpr const char* kMeminfo =
    "MemTotal:        4194304 kB\n"
    "MemFree:         1000000 kB\n"
    "MemAvailable:    3146751 kB\n";

TEST(LinuxMemoryFacts, FreeMemoryPerNumaNodeInWholeMebibytes) {
  TempTree tree;
  tree.Write("meminfo", kMeminfo);
  tree.Write("node/node0/meminfo", "Node 0 MemTotal: 2097152 kB\nNode 0 MemFree:  2048999 kB\n");
  tree.Write("node/node1/meminfo", "Node 1 MemTotal: 2097152 kB\nNode 1 MemFree:  1048576 kB\n");
  tree.MakeDirectory("node/power");
  LinuxMemoryFacts memory(tree.Path("node"), tree.Path("meminfo"));
  EXPECT_EQ(memory.TotalSystemMemoryMB(), 4096.0);
  EXPECT_EQ(memory.FreeNodeMemoryMB(0), 2000.0);
  EXPECT_EQ(memory.FreeNodeMemoryMB(1), 1024.0);
  EXPECT_EQ(memory.FreeNodeMemoryMB(2), 0.0);
}

TEST(LinuxMemoryFacts, WithoutNumaTheMachinesAvailableMemoryIsNodeZeros) {
  TempTree tree;
  tree.Write("meminfo", kMeminfo);
  LinuxMemoryFacts memory(tree.Path("node"), tree.Path("meminfo"));
  EXPECT_EQ(memory.FreeNodeMemoryMB(0), 3072.0);  // whole MiB, rounded down
  EXPECT_EQ(memory.FreeNodeMemoryMB(1), 0.0);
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
