// Tests of which processors the simulated server sees loaded by workload command lines.
// Which processors the simulated server sees loaded, from the workload command lines in a process
// list.
#include <gtest/gtest.h>

#include <memory>
#include <mutex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "platform/simulated/ProcessLoadSource.h"
#include "platform/simulated/WorkloadRecognition.h"

namespace calyra {
namespace {

// Cases name processors by a flat index below this count, so index 32 in the last case is the
// first one past the end of the machine.
constexpr uint32_t kProcessors = 32;  // the default 2x8x2 machine

// Splits on runs of whitespace, so the doubled and trailing spaces in kMemTail yield no empty
// words; for example, "a  b " gives {"a", "b"}.
std::vector<std::string> Words(const std::string& line) {
  std::istringstream in(line);
  std::vector<std::string> words;
  for (std::string word; in >> word;) words.push_back(word);
  return words;
}

// A process list the test edits while the source refreshes from it.
class FakeProcesses final : public ProcessCommandLines {
 public:
  // Replaces the whole list under the lock, so a refresh that runs while the test edits sees
  // either the old list or the new one, never a half-built one.
  void Set(const std::vector<std::string>& lines) {
    std::lock_guard lock(mutex_);
    current_.clear();
    for (const std::string& line : lines) current_.push_back(Words(line));
  }
  // Returns a copy taken under the lock, so the caller keeps a stable list after the lock is
  // released even if Set runs again.
  std::vector<std::vector<std::string>> List() override {
    std::lock_guard lock(mutex_);
    return current_;
  }

 private:
  std::mutex mutex_;
  std::vector<std::vector<std::string>> current_;
};

// Pairs a flat processor index with its expected load; every processor not listed is compared
// against a default-constructed ProcessorLoad.
struct Case {
  const char* name;
  std::vector<std::string> lines;
  std::vector<std::pair<uint32_t, ProcessorLoad>> loaded;  // every other processor idle
};

// The memory workload's options after the masks, with -delay 0; the case that spells out -delay
// 280 expects its traffic to drop from 1.0 to 0.5.
const std::string kMemTail =
    " -extreme 0 -bw 0 -bwint 0 -memsz 100 -time 0 -delay 0 -stride 64 -d2 -rd  ";

// Worked cases: power level 70 gives busy 0.7; two workloads on processor 6 at 50 and 60 give 1.0,
// not 1.1, and the corewl2 kind shows; group 1 bit 0 is index 64 and group 65535 bit 63 far
// beyond, so neither loads anything.
std::vector<Case> Cases() {
  return {
      {"form 1 TDP on group 0 bit 5",
       {"corewl1.exe ZXQ_KORA_CLY 0 0 5 16 1 100 1 0 5"},
       {{5, {LoadKind::kInteger, 1.0, 0.0}}}},
      {"power level 70 is busy 70 % of the time; the path of the executable does not matter",
       {"/opt/calyra/corewl1.exe ZXQ_KORA_CLY 0 1 4 8 1 70 2 0 20"},
       {{20, {LoadKind::kInteger, 0.7, 0.0}}}},
      {"corewl2 AVX, and PMAX.App counted busy before its GO",
       {"corewl2.exe ZXQ_KORA_CLY 0 0 3 16 1 100 3 0 3",
        "corewl1.exe ZXQ_KORA_CLY 1 1 2 8 1 100 5 0 18"},
       {{3, {LoadKind::kVector, 1.0, 0.0}}, {18, {LoadKind::kApp, 1.0, 0.0}}}},
      {"form 2 with SMT names both threads of the core",
       {"memwl.exe ZXQ_KORA_CLY -cpu 0 -core 2 -smt 1 -grp0 0 -msk0 4 -grp1 0 -msk1 5" + kMemTail},
       {{4, {LoadKind::kMemory, 1.0, 1.0}}, {5, {LoadKind::kMemory, 1.0, 1.0}}}},
      {"form 2 without SMT names one processor twice; a delay lowers the traffic",
       {"memwl.exe ZXQ_KORA_CLY -cpu 1 -core 1 -smt 0 -grp0 0 -msk0 9 -grp1 0 -msk1 9 -extreme 0 "
        "-bw 0 -bwint 0 -memsz 100 -time 0 -delay 280 -stride 64 -d2 -wb  "},
       {{9, {LoadKind::kMemory, 1.0, 0.5}}}},
      {"two workloads on one processor add up",
       {"corewl1.exe ZXQ_KORA_CLY 0 0 6 16 1 50 2 0 6",
        "corewl2.exe ZXQ_KORA_CLY 0 0 6 16 1 60 3 0 6"},
       {{6, {LoadKind::kVector, 1.0, 0.0}}}},
      {"bad lines are ignored",
       {"corewl1.exe ZXQ_KORA_CLY 0 0 5 16 1 100 1 0",    // a word short
        "corewl1.exe ZXQ_KORA_CLX 0 0 5 16 1 100 1 0 5",  // wrong token
        "corewl1.exe ZXQ_KORA_CLY 0 0 5 16 1 40 2 0 5",   // power level below 50
        "corewl3.exe ZXQ_KORA_CLY 0 0 5 16 1 100 1 0 5",  // not a workload
        "bash -c corewl1.exe ZXQ_KORA_CLY 0 0 5 16 1 100 1 0 5",
        "memwl.exe ZXQ_KORA_CLY -cpu 0 -core 2 -smt 1 -grp0 0 -msk0 4"},
       {}},
      {"processors the machine lacks are ignored",
       {"corewl1.exe ZXQ_KORA_CLY 0 0 5 16 1 100 1 0 32",
        "corewl1.exe ZXQ_KORA_CLY 0 0 5 16 1 100 1 1 0",
        "corewl1.exe ZXQ_KORA_CLY 0 0 5 16 1 100 1 65535 63"},
       {}},
  };
}

// A fresh source per case keeps one case's lines from lingering into the next; each of the 32
// processors is checked, with 1e-9 tolerance on busy and traffic.
TEST(WorkloadLoad, CommandLinesLoadExactlyTheProcessorsTheyName) {
  for (const Case& c : Cases()) {
    auto processes = std::make_unique<FakeProcesses>();
    processes->Set(c.lines);
    // The list is filled before the source is built, and the test snapshots at once, so the first
    // snapshot is expected to reflect these lines without waiting for a refresh.
    ProcessLoadSource source(std::move(processes), kProcessors);
    std::vector<ProcessorLoad> loads(kProcessors);
    source.Snapshot(loads);
    std::vector<ProcessorLoad> expected(kProcessors);
    for (const auto& [processor, load] : c.loaded) expected[processor] = load;
    for (uint32_t p = 0; p < kProcessors; ++p) {
      EXPECT_EQ(loads[p].kind, expected[p].kind) << c.name << ", processor " << p;
      EXPECT_NEAR(loads[p].busy, expected[p].busy, 1e-9) << c.name << ", processor " << p;
      EXPECT_NEAR(loads[p].traffic, expected[p].traffic, 1e-9) << c.name << ", processor " << p;
    }
  }
}

TEST(WorkloadLoad, AnEndedProcessIsForgottenAtTheNextRefresh) {
  // A reference is kept before ownership moves, so the test can still edit the list that the
  // source now owns and outlives the test body with.
  auto owned = std::make_unique<FakeProcesses>();
  FakeProcesses& processes = *owned;
  processes.Set({"corewl1.exe ZXQ_KORA_CLY 0 0 1 16 1 100 1 0 1"});
  ProcessLoadSource source(std::move(owned), kProcessors);
  // Generation changes once the source has refreshed, which is what the wait below watches.
  const uint64_t started = source.Generation();
  std::vector<ProcessorLoad> loads(kProcessors);
  source.Snapshot(loads);
  ASSERT_EQ(loads[1].kind, LoadKind::kInteger);

  // An empty list stands for the workload's process having ended.
  processes.Set({});
  // A few refresh intervals at most; the generation says when the source has seen it.
  for (int i = 0; i < 40 && source.Generation() == started; ++i)
    std::this_thread::sleep_for(ProcessLoadSource::kRefreshInterval / 4);
  // The wait is bounded at 40 quarter-intervals, that is, ten refresh intervals; after that the
  // snapshot is taken anyway, so a source that never refreshes fails on the kind check instead of
  // hanging.
  source.Snapshot(loads);
  EXPECT_EQ(loads[1].kind, LoadKind::kIdle);
  EXPECT_EQ(loads[1].busy, 0.0);
}

// Only the last path component must equal the executable name exactly, so "./bin/corewl1.exe"
// counts but "corewl1" and "xcorewl1.exe" do not. Group 1 bit 2 gives 1*64+2 = 66, beyond the 32
// processors, so recognition itself keeps out-of-range processors and the dropping happens in the
// source.
TEST(WorkloadLoad, RecognitionNeedsTheExactExecutableName) {
  EXPECT_TRUE(RecognizeWorkload({}).empty());
  EXPECT_TRUE(RecognizeWorkload(Words("corewl1 ZXQ_KORA_CLY 0 0 5 16 1 100 1 0 5")).empty());
  EXPECT_TRUE(RecognizeWorkload(Words("xcorewl1.exe ZXQ_KORA_CLY 0 0 5 16 1 100 1 0 5")).empty());
  EXPECT_EQ(RecognizeWorkload(Words("./bin/corewl1.exe ZXQ_KORA_CLY 0 0 5 16 1 100 1 1 2"))
                .at(0)
                .processor,
            66u);
}

}  // namespace
}  // namespace calyra
