// Tests of the Linux processor table, CPUID and affinity, on the host and on fixtures.
#include <gtest/gtest.h>
#include <pthread.h>
#include <sched.h>
#include <unistd.h>

#include <cstring>
#include <fstream>
#include <future>
#include <map>
#include <set>
#include <thread>

#include "LinuxFixtures.h"
#include "platform/linux/LinuxProcessors.h"

namespace calyra {
namespace {

using testing::TempTree;

// Returns the text after the colon and its following space on the first /proc/cpuinfo line that
// starts with label, which belongs to the first processor listed. When no line matches it returns
// an empty string, so a comparison against it then fails.
std::string CpuinfoField(const std::string& label) {
  std::ifstream cpuinfo("/proc/cpuinfo");
  std::string line;
  while (std::getline(cpuinfo, line)) {
    if (line.rfind(label, 0) == 0) return line.substr(line.find(':') + 2);
  }
  return {};
}

// Maps each table entry, in table order, to its kernel CPU number, so tests can check the order
// the table was built in and not just its contents.
std::vector<uint32_t> CpuOrder(const LogicalProcessorTable& table) {
  std::vector<uint32_t> cpus;
  for (const LogicalProcessor& entry : table) cpus.push_back(LinuxCpuNumber(entry));
  return cpus;
}

TEST(LinuxProcessors, CpuidAgreesWithTheKernelsView) {
  LinuxProcessors processors;
  const CpuidRegisters leaf0 = processors.Cpuid(cpuid_leaf::kVendor, 0);
  // CPUID leaf 0 spreads the twelve vendor characters over ebx, edx and ecx in that order. The
  // thirteenth byte stays zero, so vendor reads as a terminated string.
  char vendor[13] = {};
  std::memcpy(vendor, &leaf0.ebx, 4);
  std::memcpy(vendor + 4, &leaf0.edx, 4);
  std::memcpy(vendor + 8, &leaf0.ecx, 4);
  EXPECT_EQ(vendor, CpuinfoField("vendor_id"));
  // eax of leaf 0 is the highest basic leaf, and the kernel prints it in decimal under "cpuid
  // level", so it is compared as decimal text.
  EXPECT_EQ(std::to_string(leaf0.eax), CpuinfoField("cpuid level"));
}

TEST(LinuxProcessors, HostTableListsEveryOnlineCpuOnce) {
  LinuxProcessors processors;
  const uint32_t count = processors.EnumerateLogicalProcessors();
  // ASSERT stops the test here, because the duplicate check below assumes count already matches
  // the online CPUs.
  ASSERT_EQ(count, static_cast<uint32_t>(sysconf(_SC_NPROCESSORS_ONLN)));
  const std::vector<uint32_t> cpus = CpuOrder(processors.Table());
  // A set of the CPU numbers is as large as count only when no CPU appears twice.
  EXPECT_EQ(std::set<uint32_t>(cpus.begin(), cpus.end()).size(), count);
}

TEST(LinuxProcessors, SiblingThreadsAreAdjacentInCoreOrder) {
  TempTree sysfs;
  // In the fixture, CPU n and CPU n+8 share a core. The table walks the cores in order and places
  // each core's threads side by side, giving 0, 8, 1, 9 and so on.
  testing::WriteSmtTopology(sysfs);
  LinuxProcessors processors(sysfs.Path("cpu"));
  ASSERT_EQ(processors.EnumerateLogicalProcessors(), testing::kSmtFixtureCpus);
  EXPECT_TRUE(processors.SmtEnabled());
  EXPECT_EQ(CpuOrder(processors.Table()),
            (std::vector<uint32_t>{0, 8, 1, 9, 2, 10, 3, 11, 4, 12, 5, 13, 6, 14, 7, 15}));
}

// One sysfs layout and what the table built from it must hold. online is the content of
// cpu/online, order is the expected kernel CPU numbers in table order, entries is the expected
// group and bit of each entry, and smt is the expected SmtEnabled answer.
struct LayoutCase {
  const char* name;
  const char* online;
  std::map<std::string, std::string> files;  // relative to the CPU root
  std::vector<uint32_t> order;
  std::vector<LogicalProcessor> entries;  // checked when not empty
  bool smt;
};

class LinuxProcessorLayouts : public ::testing::TestWithParam<LayoutCase> {};

TEST_P(LinuxProcessorLayouts, BuildsTheTable) {
  const LayoutCase& layout = GetParam();
  TempTree sysfs;
  // Each instance builds a fresh tree, so no case sees another case's topology files.
  sysfs.Write("cpu/online", layout.online);
  for (const auto& [path, content] : layout.files) sysfs.Write("cpu/" + path, content);
  LinuxProcessors processors(sysfs.Path("cpu"));
  // The count must equal the length of the expected order, so a case cannot pass with extra or
  // missing CPUs.
  EXPECT_EQ(processors.EnumerateLogicalProcessors(), layout.order.size());
  EXPECT_EQ(CpuOrder(processors.Table()), layout.order);
  EXPECT_EQ(processors.SmtEnabled(), layout.smt);
  // Only as many entries as the case lists are compared, so a case with an empty entries vector
  // checks order and SMT alone.
  for (size_t i = 0; i < layout.entries.size(); ++i) {
    EXPECT_EQ(processors.Table()[i].group, layout.entries[i].group) << "entry " << i;
    EXPECT_EQ(processors.Table()[i].bit, layout.entries[i].bit) << "entry " << i;
  }
}

// Each instance is named by its name field, which must be unique and made of letters, digits and
// underscores. In Groups, CPU 130 lands in group 2 at bit 2, since 130 = 2 × 64 + 2. In
// AllCoresSingleThreaded, CPUs 1 and 3 are listed as siblings but are offline, so every online
// core has one thread and SMT reads as off.
INSTANTIATE_TEST_SUITE_P(
    Cases, LinuxProcessorLayouts,
    ::testing::Values(
        // CPUs beyond 63 fall into later groups; a CPU without topology files is a core alone.
        LayoutCase{"Groups",
                   "0-1,64-65,130\n",
                   {{"cpu0/topology/core_cpus_list", "0\n"},
                    {"cpu1/topology/core_cpus_list", "1\n"},
                    {"cpu64/topology/core_cpus_list", "64\n"},
                    {"cpu65/topology/core_cpus_list", "65\n"}},
                   {0, 1, 64, 65, 130},
                   {{0, 0}, {0, 1}, {1, 0}, {1, 1}, {2, 2}},
                   false},
        // Older kernels name the sibling list thread_siblings_list; an offline sibling is left
        // out, and its core then has one thread.
        LayoutCase{"OlderKernelAndOfflineSibling",
                   "0-2\n",
                   {{"cpu0/topology/thread_siblings_list", "0,3\n"},
                    {"cpu1/topology/thread_siblings_list", "1-2\n"},
                    {"cpu2/topology/thread_siblings_list", "1-2\n"}},
                   {0, 1, 2},
                   {},
                   true},
        LayoutCase{
            "AllCoresSingleThreaded",
            "0,2\n",
            {{"cpu0/topology/core_cpus_list", "0,1\n"}, {"cpu2/topology/core_cpus_list", "2-3\n"}},
            {0, 2},
            {},
            false}),
    [](const ::testing::TestParamInfo<LayoutCase>& info) { return info.param.name; });

// The empty tree has no cpu/online file, so enumeration must report kEnumerationFailed and leave
// the table empty.
TEST(LinuxProcessors, UnreadableOnlineListFailsEnumeration) {
  TempTree sysfs;
  LinuxProcessors processors(sysfs.Path("cpu"));
  EXPECT_EQ(processors.EnumerateLogicalProcessors(), kEnumerationFailed);
  EXPECT_TRUE(processors.Table().empty());
}

TEST(LinuxProcessors, NumaNodeComesFromTheCpusNodeLink) {
  TempTree sysfs;
  testing::WriteSmtTopology(sysfs);
  // Replaces the fixture's online list to add CPU 16, which must still enter the table, here as
  // its seventeenth entry.
  sysfs.Write("cpu/online", "0-16\n");  // CPU 16 has no node link
  LinuxProcessors processors(sysfs.Path("cpu"));
  processors.EnumerateLogicalProcessors();
  // NumaNodeOfProcessor takes a table index, not a CPU number. With the fixture's order 0, 8, 1,
  // 9, ..., index 1 is CPU 8 and index 8 is CPU 4. A missing node link and an index past the end
  // both give node 0.
  EXPECT_EQ(processors.NumaNodeOfProcessor(1), 0u);   // CPU 8
  EXPECT_EQ(processors.NumaNodeOfProcessor(8), 1u);   // CPU 4
  EXPECT_EQ(processors.NumaNodeOfProcessor(16), 0u);  // CPU 16
  EXPECT_EQ(processors.NumaNodeOfProcessor(17), 0u);  // beyond the table
}

// The set is zeroed first, so if pthread_getaffinity_np fails the caller gets an empty set, and
// the equality checks below then fail.
cpu_set_t AffinityOf(pthread_t thread) {
  cpu_set_t set;
  CPU_ZERO(&set);
  pthread_getaffinity_np(thread, sizeof set, &set);
  return set;
}

TEST(LinuxProcessors, PinningAndRestoreMoveOnlyTheCallingThread) {
  LinuxProcessors processors;
  processors.EnumerateLogicalProcessors();
  // Pinning to index 1 needs a second table entry. A restore can only be observed when the process
  // may run on at least two CPUs.
  if (processors.Table().size() < 2) GTEST_SKIP() << "needs two online CPUs";
  const cpu_set_t original = AffinityOf(pthread_self());
  if (CPU_COUNT(&original) < 2) GTEST_SKIP() << "this process may run on one CPU only";

  // Another thread placed elsewhere must stay where it was put through both steps.
  std::promise<void> finish;
  // The helper thread blocks on the future until finish is set, so it stays alive while its
  // affinity is checked. finish must be set before join, or join never returns.
  std::thread other([done = finish.get_future()] { done.wait(); });
  cpu_set_t otherPlacement;
  CPU_ZERO(&otherPlacement);
  // The helper is pinned to the CPU of the first table entry. That placement differs from the
  // original set of two or more CPUs, so a process-wide change would show up on the helper.
  CPU_SET(LinuxCpuNumber(processors.Table()[0]), &otherPlacement);
  ASSERT_EQ(pthread_setaffinity_np(other.native_handle(), sizeof otherPlacement, &otherPlacement),
            0);

  const SavedAffinity saved = processors.SaveProcessAffinity();
  // SavedAffinity keeps the mask as 64-bit words, with CPU c at bit c % 64 of word c / 64. CPUs
  // past the stored words count as absent. For example, CPU 70 is bit 6 of word 1.
  for (int cpu = 0; cpu < CPU_SETSIZE; ++cpu) {
    const bool savedBit = cpu / 64 < static_cast<int>(saved.words.size()) &&
                          (saved.words[cpu / 64] >> (cpu % 64) & 1);
    EXPECT_EQ(savedBit, CPU_ISSET(cpu, &original) != 0) << "cpu " << cpu;
  }

  // The argument is index 1, not CPU 1: the target is the kernel CPU number of the table's second
  // entry.
  ASSERT_TRUE(processors.PinCurrentThread(1));
  const uint32_t target = LinuxCpuNumber(processors.Table()[1]);
  const cpu_set_t pinned = AffinityOf(pthread_self());
  EXPECT_EQ(CPU_COUNT(&pinned), 1);
  EXPECT_TRUE(CPU_ISSET(target, &pinned));
  // Once the calling thread's affinity holds a single CPU it can run only there, so sched_getcpu
  // must report the target.
  EXPECT_EQ(sched_getcpu(), static_cast<int>(target));
  cpu_set_t otherAffinity = AffinityOf(other.native_handle());
  EXPECT_TRUE(CPU_EQUAL(&otherAffinity, &otherPlacement));

  // Restoring must give this thread back exactly its original mask and leave the helper where it
  // was pinned, just as pinning did.
  processors.RestoreProcessAffinity(saved);
  const cpu_set_t restored = AffinityOf(pthread_self());
  EXPECT_TRUE(CPU_EQUAL(&restored, &original));
  otherAffinity = AffinityOf(other.native_handle());
  EXPECT_TRUE(CPU_EQUAL(&otherAffinity, &otherPlacement));

  finish.set_value();
  other.join();
}

TEST(LinuxProcessors, PinningOutsideTheTableFails) {
  LinuxProcessors processors;
  processors.EnumerateLogicalProcessors();
  // Table().size() is one past the last valid index, so pinning there must fail.
  EXPECT_FALSE(processors.PinCurrentThread(static_cast<uint32_t>(processors.Table().size())));
}

}  // namespace
}  // namespace calyra
