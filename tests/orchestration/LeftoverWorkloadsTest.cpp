// Tests of the leftover sweep: only this user's workloads whose controller is gone end.
#include "orchestration/LeftoverWorkloads.h"

#include <gtest/gtest.h>

#include "support/FakePlatform.h"

namespace calyra {
namespace {

using test::FakeProcessTable;

// The user id the fake reports for this process; workloads owned by kOtherUser stay untouched
// whatever their parent or watch.
constexpr uint32_t kUser = 1000;
constexpr uint32_t kOtherUser = 65534;

// Each process holds the watch pipe given for it; a workload's deathWatch names the pipe it reads.
TEST(LeftoverWorkloads, EndsOnlyThisUsersWorkloadsWhoseControllerIsGone) {
  struct Case {
    const char* what;
    ProcessEntry workload;
    bool ended;
  };
  // Each workload reads {pid, name, parent pid, user, 0, deathWatch}. Traced against the table
  // below: 104 ends because init holds only pipe 1111, not its watch 7000; 110 survives because
  // init holds 1111, which is its watch; 109 survives because its parent 90 has no pipe entry.
  const Case cases[] = {
      {"parent alive under another name, holding the watch",
       {101, "corewl1.exe", 60, kUser, 0, 6000},
       false},
      {"another user's orphan", {102, "corewl1.exe", 1, kOtherUser, 0, 0}, false},
      {"another user's, its parent gone to a subreaper",
       {103, "memwl.exe", 80, kOtherUser, 0, 7000},
       false},
      {"handed to init", {104, "corewl2.exe", 1, kUser, 0, 7000}, true},
      {"handed to init, no watch", {105, "corewl2.exe", 1, kUser, 0, 0}, true},
      {"handed to a subreaper", {106, "corewl1.exe", 80, kUser, 0, 7000}, true},
      {"a child of this process", {107, "corewl1.exe", 50, kUser, 0, 5000}, true},
      {"no watch, started by a live shell", {108, "memwl.exe", 70, kUser, 0, 0}, false},
      {"a parent that cannot be examined", {109, "memwl.exe", 90, kUser, 0, 7000}, false},
      {"init holding the watch: calyra as a container's first process",
       {110, "corewl1.exe", 1, kUser, 0, 1111},
       false},
      {"a workload name in capitals", {111, "COREWL1.EXE", 1, kUser, 0, 0}, false},
      {"a longer name", {112, "corewl1.exe.bak", 1, kUser, 0, 0}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // A fresh table per case, so terminated starts empty and only this case's workload can land in
    // it.
    FakeProcessTable processes;
    processes.ownPid = 50;
    processes.ownUserId = kUser;
    processes.running = {
        {1, "init", 0, 0},
        {50, "calyra", 1, kUser},
        {60, "calyra-1.3", 1, kUser},
        {70, "bash", 1, kUser},
        {80, "systemd", 1, kUser},
        {90, "supervisor", 1, kUser},
        c.workload,
    };
    // Pid 90 has no entry here, which is the case the table calls a parent that cannot be
    // examined.
    processes.pipesOf = {{1, {1111}}, {50, {5000, 5001}}, {60, {6000}}, {70, {}}, {80, {42}}};
    TerminateLeftoverWorkloads(processes);
    // Either exactly the workload's pid or nothing; no other running entry may ever be ended.
    EXPECT_EQ(processes.terminated,
              c.ended ? std::vector<int>{c.workload.pid} : std::vector<int>{});
  }
}

TEST(LeftoverWorkloads, JudgesEachWorkloadByItsOwnParent) {
  FakeProcessTable processes;
  processes.ownPid = 50;
  processes.running = {{80, "systemd", 1}, {60, "calyra", 1}};
  // Even pids sit under 80, which holds no pipe, so their watch 6000 has no holder; odd pids sit
  // under 60, which holds 6000.
  for (int pid = 200; pid < 204; ++pid) {
    processes.running.push_back({pid, "corewl1.exe", pid % 2 == 0 ? 80 : 60, 0, 0, 6000});
  }
  processes.pipesOf = {{60, {6000}}, {80, {}}};
  TerminateLeftoverWorkloads(processes);
  // Only 200 and 202, in pid order; a live controller for one workload spares none of the others.
  EXPECT_EQ(processes.terminated, (std::vector<int>{200, 202}));
}

}  // namespace
}  // namespace calyra
