// Tests of register access through the msr devices: opening, hints, reads, allowed writes.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstring>
#include <fstream>
#include <functional>
#include <iterator>
#include <sstream>

#include "LinuxFixtures.h"
#include "hardware/CpuGenerations.h"
#include "hardware/PackageSampler.h"
#include "hardware/ProcessorTopology.h"
#include "platform/Registers.h"
#include "platform/linux/LinuxMSR.h"
#include "platform/linux/LinuxProcessors.h"
#include "support/ManualClock.h"
#include "support/ScriptedMachine.h"

namespace calyra {
namespace {

using testing::TempTree;

constexpr const char* kHostMsrDevice = "/dev/cpu/0/msr";
// A non-zero pattern, so the tests can tell that a failed read overwrote the buffer with zero.
constexpr uint64_t kUnsetBuffer = 0xDEADBEEFCAFEF00D;

// Relative to a scratch tree, for TempTree::Path or Write.
std::string MsrDevice(uint32_t cpu) { return "dev/cpu/" + std::to_string(cpu) + "/msr"; }

bool HostHasMsrDevice() {
  struct stat info;
  // This only checks that the device exists, not that it can be opened.
  return stat(kHostMsrDevice, &info) == 0;
}

std::string ReadFile(const std::string& path) {
  std::ifstream file(path, std::ios::binary);
  // An empty string if the file cannot be opened.
  return std::string(std::istreambuf_iterator<char>(file), {});
}

// Msr devices and modprobe in a scratch tree, addressed through the SMT fixture's processor table
// (table entry 1 is CPU 8).
class LinuxMsrFixture : public ::testing::Test {
 protected:
  // processors_ only receives the path here; the topology files are written before
  // EnumerateLogicalProcessors, because enumerating first would find no CPUs.
  LinuxMsrFixture() : processors_(tree_.Path("sys/cpu")) {
    testing::WriteSmtTopology(tree_, "sys/cpu");
    processors_.EnumerateLogicalProcessors();
    tree_.MakeDirectory("bin");
    paths_.msrDevices = tree_.Path("dev/cpu");
    // Only the scratch bin is searched, so the host's modprobe is never run, and a case that
    // writes none has no modprobe at all.
    paths_.modprobeDirectories = {tree_.Path("bin")};
    paths_.pciDevices = tree_.Path("pci");
    paths_.mcfgTable = tree_.Path("MCFG");
    paths_.kernelModules = tree_.Path("modules");
    // The module list names the msr module, so the kernel appears to have the driver; the
    // KernelWithoutMsrDriver case overwrites this line.
    tree_.Write("modules/modules.dep", "kernel/arch/x86/kernel/msr.ko.xz:\n");
  }

  // Regular files stand in for the devices: an access at offset = register lands in the file.
  void AddDevices() const {
    // Sixteen empty files, one per fixture CPU.
    for (uint32_t cpu = 0; cpu < testing::kSmtFixtureCpus; ++cpu) tree_.Write(MsrDevice(cpu), "");
  }
  void AddModprobe(const std::string& body) const {
    // body follows a shell shebang line; WriteExecutable marks the file 0755.
    tree_.WriteExecutable("bin/modprobe", "#!/bin/sh\n" + body + "\n");
  }

  TempTree tree_;
  LinuxProcessors processors_;
  LinuxMSRPaths paths_;
};

struct OpenCase {
  const char* name;
  std::function<void(const TempTree&)> setUp;
  bool opens;
  const char* errorText;
  const char* hint;  // a part of the one line on standard error
};

// Every fixture CPU's device but CPU 1's.
void DevicesButCpuOne(const TempTree& tree) {
  for (uint32_t cpu = 0; cpu < testing::kSmtFixtureCpus; ++cpu) {
    if (cpu != 1) tree.Write(MsrDevice(cpu), "");
  }
}

// Each OpenCase prepares the scratch tree, and the test checks the result of Open, ErrorText and
// what reaches standard error.
class LinuxMsrOpen : public LinuxMsrFixture, public ::testing::WithParamInterface<OpenCase> {};

TEST_P(LinuxMsrOpen, ReportsWhyTheDevicesCannotBeOpened) {
  const OpenCase& open = GetParam();
  open.setUp(tree_);
  LinuxMSR msr(processors_, paths_);
  ::testing::internal::CaptureStderr();
  EXPECT_EQ(msr.Open(), open.opens);
  const std::string stderrText = ::testing::internal::GetCapturedStderr();
  EXPECT_EQ(msr.ErrorText(), open.errorText);
  if (open.opens) {
    // A successful open prints nothing.
    EXPECT_EQ(stderrText, "");
  } else {
    EXPECT_NE(stderrText.find(open.hint), std::string::npos) << stderrText;
    // A failure prints exactly one line, and that line contains the case's hint.
    EXPECT_EQ(std::count(stderrText.begin(), stderrText.end(), '\n'), 1) << stderrText;
  }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, LinuxMsrOpen,
    ::testing::Values(
        OpenCase{"NoModprobe", [](const TempTree&) {}, false, "MSR driver was not found.",
                 "`modprobe msr`"},
        OpenCase{"ModprobeFails",
                 [](const TempTree& tree) {
                   // A modprobe that fails reports the same error as having no modprobe.
                   tree.WriteExecutable("bin/modprobe", "#!/bin/sh\nexit 1\n");
                 },
                 false, "MSR driver was not found.", "`modprobe msr`"},
        OpenCase{"ModuleLoadsButNoDevice",
                 [](const TempTree& tree) {
                   // The module loads but no device appears, so the hint points at the kernel
                   // configuration instead of modprobe.
                   tree.WriteExecutable("bin/modprobe", "#!/bin/sh\nexit 0\n");
                 },
                 false, "MSR file not found.", "CONFIG_X86_MSR"},
        OpenCase{"OneOnlineCpuWithoutDevice", DevicesButCpuOne, false, "MSR file not found.",
                 "dev/cpu/1/msr is missing"},
        // An offline CPU has no device and is neither opened nor addressed.
        OpenCase{"OfflineCpuWithoutDevice",
                 [](const TempTree& tree) {
                   // CPU 1 goes offline, so a missing dev/cpu/1/msr no longer stops Open.
                   tree.Write("sys/cpu/online", "0,2-15\n");
                   DevicesButCpuOne(tree);
                 },
                 true, "", ""},
        // modprobe's own complaint stays off the terminal; the hint says what can be done.
        OpenCase{"KernelWithoutMsrDriver",
                 [](const TempTree& tree) {
                   // The module list lacks msr, so the hint offers the simulated platform, and
                   // modprobe's FATAL line must not add a second line to stderr.
                   tree.Write("modules/modules.dep", "kernel/fs/9p/9p.ko:\n");
                   tree.WriteExecutable("bin/modprobe",
                                        "#!/bin/sh\necho 'modprobe: FATAL: Module msr not found' "
                                        ">&2\nexit 1\n");
                 },
                 false, "MSR driver was not found.", "CALYRA_PLATFORM=simulated"},
        OpenCase{"DeviceCannotBeOpened",
                 [](const TempTree& tree) { tree.MakeDirectory("dev/cpu/0/msr"); }, false,
                 "Could not create MSR file.", "CAP_SYS_RAWIO"},
        // modprobe is started with the module name and no shell; the device appears after it.
        OpenCase{"ModprobeLoadsTheModule",
                 [](const TempTree& tree) {
                   // The script exits 1 unless it got exactly the single argument msr. It then
                   // creates all sixteen device files, so Open succeeds only if it runs modprobe
                   // correctly and looks for the devices afterwards.
                   tree.WriteExecutable("bin/modprobe",
                                        "#!/bin/sh\n[ \"$#\" = 1 ] && [ \"$1\" = msr ] || exit 1\n"
                                        "for cpu in $(seq 0 15); do mkdir -p '" +
                                            tree.Path("dev/cpu") + "/'$cpu && : > '" +
                                            tree.Path("dev/cpu") + "/'$cpu/msr; done\n");
                 },
                 true, "", ""}),
    [](const ::testing::TestParamInfo<OpenCase>& info) { return info.param.name; });

TEST(LinuxMsrHost, WithoutTheMsrDeviceOpenFailsWithAHint) {
  if (HostHasMsrDevice()) GTEST_SKIP() << "this host has " << kHostMsrDevice;
  LinuxProcessors processors;
  processors.EnumerateLogicalProcessors();
  // Default paths, so the host's real /dev and /sys are used.
  LinuxMSR msr(processors);
  ::testing::internal::CaptureStderr();
  EXPECT_FALSE(msr.Open());
  const std::string stderrText = ::testing::internal::GetCapturedStderr();
  EXPECT_TRUE(msr.ErrorText() == "MSR driver was not found." ||
              msr.ErrorText() == "MSR file not found.")
      << msr.ErrorText();
  EXPECT_TRUE(stderrText.find("modprobe msr") != std::string::npos ||
              stderrText.find("CALYRA_PLATFORM=simulated") != std::string::npos)
      << stderrText;
  // modprobe's own complaint must not reach the terminal.
  EXPECT_EQ(stderrText.find("FATAL"), std::string::npos) << stderrText;
  uint64_t value = kUnsetBuffer;
  EXPECT_FALSE(msr.ReadMSR(0, reg::kTimeStampCounter, &value));
  // A failed read still zeroes the caller's buffer.
  EXPECT_EQ(value, 0u);
}

TEST(LinuxMsrHost, ReadsTheTimeStampCounter) {
  if (!HostHasMsrDevice()) GTEST_SKIP() << "no /dev/cpu/0/msr on this host";
  LinuxProcessors processors;
  processors.EnumerateLogicalProcessors();
  LinuxMSR msr(processors);
  // This needs permission to open the host device; ErrorText explains a failure.
  ASSERT_TRUE(msr.Open()) << msr.ErrorText();
  uint64_t first = 0;
  uint64_t second = 0;
  ASSERT_TRUE(msr.ReadMSR(0, reg::kTimeStampCounter, &first));
  ASSERT_TRUE(msr.ReadMSR(0, reg::kTimeStampCounter, &second));
  // The time-stamp counter advances between the two reads.
  EXPECT_GT(second, first);
}

TEST_F(LinuxMsrFixture, AllowedWritesLandAtTheRegisterOnTheEntrysCpu) {
  AddDevices();
  LinuxMSR msr(processors_, paths_);
  ASSERT_TRUE(msr.Open()) << msr.ErrorText();
  const uint32_t allowed[] = {reg::kMiscEnable, reg::kUncoreRatioLimit, reg::kOverclockingMailbox};
  // value is incremented before each write, so each register receives a distinct value.
  uint64_t value = 0x1122334455667788;
  for (const uint32_t index : allowed) {
    ++value;
    EXPECT_TRUE(msr.WriteMSR(1, index, &value)) << std::hex << index;
    // Index 1 in the processor table is CPU 8, so each value must sit in CPU 8's file at byte
    // offset index, little-endian.
    EXPECT_EQ(ReadFile(tree_.Path(MsrDevice(8))).substr(index, sizeof value),
              testing::LittleEndian(value, sizeof value))
        << std::hex << index;
    uint64_t back = 0;
    EXPECT_TRUE(msr.ReadMSR(1, index, &back));
    EXPECT_EQ(back, value);
  }
  EXPECT_EQ(ReadFile(tree_.Path(MsrDevice(1))), "");  // processor 1 is CPU 8, not CPU 1
}

TEST_F(LinuxMsrFixture, UnlistedWritesNeverReachTheDevice) {
  AddDevices();
  LinuxMSR msr(processors_, paths_);
  ASSERT_TRUE(msr.Open());
  // The counter controls belong to the kernel's perf subsystem.
  const uint32_t refused[] = {reg::kTimeStampCounter,  reg::kPackagePowerLimit,
                              reg::kThermalStatus,     reg::kMiscEnable + 1,
                              reg::kTemperatureTarget, reg::kFixedCounterControl,
                              reg::kGlobalPerfControl};
  // All bits set, so any byte that reached a device would show up in the file.
  const uint64_t value = ~uint64_t{0};
  for (const uint32_t index : refused) {
    EXPECT_FALSE(msr.WriteMSR(0, index, &value)) << std::hex << index;
  }
  // An empty CPU 0 file shows that none of the refused writes touched it.
  EXPECT_EQ(ReadFile(tree_.Path(MsrDevice(0))), "");

  PciConfigWrite pci;
  pci.address = {0, 0, 0, 0};
  // The four zero bytes of the config file must be unchanged after the PCI, physical-memory and
  // MMConfig writes below.
  tree_.Write("pci/0000:00:00.0/config", std::string(4, '\0'));
  EXPECT_FALSE(msr.WritePCIConfig(&pci));
  const uint64_t address = 0;
  EXPECT_FALSE(msr.WritePhysical(&address, sizeof value, &value));
  // WriteMMConfig's result is not checked; only the unchanged config file is.
  msr.WriteMMConfig({}, 0, 0, 0, 0, sizeof(uint32_t), &value);
  EXPECT_EQ(ReadFile(tree_.Path("pci/0000:00:00.0/config")), std::string(4, '\0'));
}

TEST_F(LinuxMsrFixture, FailedReadsLeaveZeroInTheBuffer) {
  AddDevices();
  // CPU 8's file holds zeros up to the energy register and then 0xABCD as eight little-endian
  // bytes, so table entry 1 can read it.
  tree_.Write(MsrDevice(8), std::string(reg::kPackageEnergyStatus, '\0') +
                                testing::LittleEndian(0xABCD, sizeof(uint64_t)));
  LinuxMSR unopened(processors_, paths_);
  uint64_t value = kUnsetBuffer;
  // Reading through an object that was never opened fails, yet still zeroes the buffer.
  EXPECT_FALSE(unopened.ReadMSR(1, reg::kPackageEnergyStatus, &value));
  EXPECT_EQ(value, 0u);

  LinuxMSR msr(processors_, paths_);
  ASSERT_TRUE(msr.Open());
  value = kUnsetBuffer;
  EXPECT_TRUE(msr.ReadMSR(1, reg::kPackageEnergyStatus, &value));
  EXPECT_EQ(value, 0xABCDu);
  value = kUnsetBuffer;
  // CPU 0's file is empty, so the read comes up short and fails.
  EXPECT_FALSE(msr.ReadMSR(0, reg::kPackageEnergyStatus, &value));  // short read on CPU 0
  EXPECT_EQ(value, 0u);
  value = kUnsetBuffer;
  // The table has entries 0 to 15, so 16 is past the end.
  EXPECT_FALSE(msr.ReadMSR(testing::kSmtFixtureCpus, reg::kPackageEnergyStatus, &value));
  EXPECT_EQ(value, 0u);
}

// The sampler on the Linux backend, over register files of one package with two processors
// (CPUs 0 and 1) whose CPUID offers fixed counters and an invariant time-stamp counter.
class LinuxSamplerFixture : public ::testing::Test {
 protected:
  // processors_ is declared before topology_, so it exists when topology_ is built from it; tree_
  // comes first of all, so the constructor body can use it.
  LinuxSamplerFixture() : processors_(Machine().Processors(false)), topology_(processors_) {
    topology_.enumerate();
    paths_.msrDevices = tree_.Path("dev/cpu");
    // No modprobe search; the device files below already exist.
    paths_.modprobeDirectories = {};
    paths_.pciDevices = tree_.Path("pci");
    paths_.mcfgTable = tree_.Path("MCFG");
    // Set needs these files to exist, because Poke opens them for in and out, which does not
    // create a file.
    for (uint32_t cpu = 0; cpu < kCpus; ++cpu) tree_.Write(MsrDevice(cpu), "");
    // Seeded on CPU 0 so reads of these two registers return data; a read from the empty file
    // would come up short and fail.
    Set(0, reg::kPowerUnit, 0x000A0E03);
    Set(0, reg::kTemperatureTarget, 0x005A0000);
  }

  static constexpr uint32_t kCpus = 2;
  static test::ScriptedMachine Machine() {
    test::ScriptedMachine machine;
    machine.apicIds = test::ApicIds(1, kCpus, 1, 6);
    return machine;
  }
  void Set(uint32_t cpu, uint32_t index, uint64_t value) const {
    // Eight little-endian bytes at byte offset index, extending the file as needed.
    testing::Poke(tree_.Path(MsrDevice(cpu)), index, testing::LittleEndian(value, sizeof value));
  }
  // Time-stamp counter and MPERF of one processor. In a stand-in file the eight bytes of MPERF
  // (0xE7) and APERF (0xE8) overlap, so only usage, which needs MPERF alone, is checked here; the
  // sampler's frequency from both is checked with the register-file fake.
  void SetCycles(uint32_t cpu, uint64_t tsc, uint64_t mperf) const {
    Set(cpu, reg::kTimeStampCounter, tsc);
    Set(cpu, reg::kMperf, mperf);
  }
  // Whole-file snapshots, so a test can tell whether any byte was written between two points.
  std::vector<std::string> Devices() const {
    std::vector<std::string> contents;
    for (uint32_t cpu = 0; cpu < kCpus; ++cpu)
      contents.push_back(ReadFile(tree_.Path(MsrDevice(cpu))));
    return contents;
  }
  // The counter controls as the devices hold them, for a failure message.
  std::string Controls() const {
    std::ostringstream text;
    for (uint32_t cpu = 0; cpu < kCpus; ++cpu) {
      const std::string device = ReadFile(tree_.Path(MsrDevice(cpu)));
      for (const uint32_t index : {reg::kFixedCounterControl, reg::kGlobalPerfControl}) {
        uint64_t value = 0;
        // A register beyond the end of the file is shown as 0.
        if (device.size() >= index + sizeof value) {
          std::memcpy(&value, device.data() + index, sizeof value);
        }
        // std::dec restores decimal for the CPU number printed next.
        text << " CPU " << cpu << " 0x" << std::hex << index << "=0x" << value << std::dec;
      }
    }
    return text.str();
  }

  TempTree tree_;
  test::FakeProcessors processors_;
  ProcessorTopology topology_;
  LinuxMSRPaths paths_;
  test::ManualClock clock_;
};

// The kernel's perf subsystem owns the counter controls: on this backend the sampler leaves them
// alone and measures with APERF and MPERF, which count without programming.
TEST_F(LinuxSamplerFixture, UsageComesFromMperfWithoutTouchingTheControls) {
  LinuxMSR msr(processors_, paths_);
  ASSERT_TRUE(msr.Open()) << msr.ErrorText();
  const std::unique_ptr<CPU> cpu = CreateCpu(0, msr, topology_);
  PackageSampler sampler(*cpu, msr, topology_, clock_);
  PackageMetrics metrics(cpu->LogicalProcessorCount());
  // Baseline counts; only the differences between the two samples matter.
  SetCycles(0, 1'000'000'000, 400'000'000);
  SetCycles(1, 1'000'000'000, 600'000'000);
  const std::vector<std::string> before = Devices();

  ASSERT_TRUE(sampler.initialize());
  // The counters report as programmed even though nothing was written, as the comparison below
  // checks.
  EXPECT_TRUE(sampler.countersProgrammed());
  EXPECT_TRUE(Devices() == before) << "initialize wrote a register:" << Controls();
  // The first sample only records the baseline.
  sampler.sampleThreads(metrics.threads, metrics.averageUsage, metrics.averageFrequency,
                        metrics.maxFrequency);

  // One second at a 2.3 GHz time-stamp rate: processor 0 busy throughout, processor 1 half the
  // time.
  clock_.AdvanceSeconds(1);
  // The time-stamp counter advances by 2.3e9 on both. MPERF advances by 2.3e9 on processor 0 (100
  // %) and by 1.15e9 on processor 1 (50 %), so the average is 75 %.
  SetCycles(0, 3'300'000'000, 2'700'000'000);
  SetCycles(1, 3'300'000'000, 1'750'000'000);
  sampler.sampleThreads(metrics.threads, metrics.averageUsage, metrics.averageFrequency,
                        metrics.maxFrequency);
  EXPECT_DOUBLE_EQ(metrics.threads[0].usage, 100.0);
  EXPECT_DOUBLE_EQ(metrics.threads[1].usage, 50.0);
  EXPECT_DOUBLE_EQ(metrics.averageUsage, 75.0);

  const std::vector<std::string> sampled = Devices();
  // Restoring writes nothing and clears the programmed flag.
  sampler.restoreCounters();
  EXPECT_FALSE(sampler.countersProgrammed());
  EXPECT_TRUE(Devices() == sampled) << "restoreCounters wrote a register:" << Controls();
}

}  // namespace
}  // namespace calyra
