#include "orchestration/LeftoverWorkloads.h"

#include <gtest/gtest.h>

#include "support/FakePlatform.h"

namespace calyra {
namespace {

using test::FakeProcessTable;

TEST(LeftoverWorkloads, OnlyWorkloadsThatNoOtherRunningCalyraControlsAreEnded) {
  FakeProcessTable processes;
  processes.ownPid = 50;
  processes.running = {
      {1, "init", 0},
      {50, "calyra", 1},  // this instance
      {60, "calyra", 1},  // another instance running a test
      {70, "bash", 1},
      {101, "corewl1.exe", 60},  // the other instance's: kept
      {102, "memwl.exe", 60},    // the other instance's: kept
      {103, "corewl2.exe", 1},   // orphan of an earlier run
      {104, "corewl1.exe", 50},  // a stray of this instance's own test
      {105, "memwl.exe", 70},    // started by something that is not calyra
      {106, "corewl1.exe", 99},  // its parent has gone meanwhile
      {107, "COREWL1.EXE", 1},   // not a workload name
      {108, "corewl1.exe.bak", 1},
  };
  TerminateLeftoverWorkloads(processes);
  EXPECT_EQ(processes.terminated, (std::vector<int>{103, 104, 105, 106}));
}

}  // namespace
}  // namespace calyra
