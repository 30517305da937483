// Tests of the Monitor's value grid and usage bars built without widgets.
#include "views/monitor/MonitorTable.h"

#include <gtest/gtest.h>

#include <QStringList>
#include <memory>

#include "hardware/CpuGenerations.h"
#include "hardware/MEM.h"
#include "hardware/PackageMemoryInfo.h"
#include "hardware/ProcessorTopology.h"
#include "hardware/UncoreConfigSpace.h"
#include "platform/MMConfig.h"
#include "platform/Registers.h"
#include "platform/simulated/LoadedServer.h"
#include "support/FakeMSR.h"
#include "support/FakePlatform.h"
#include "support/ScriptedMachine.h"
#include "views/monitor/UsageBars.h"

namespace calyra {
namespace {

using test::LoadedServer;

// A package without memory rows, for the CPU rows and the bars.
// Every core whole: its threads follow each other.
std::vector<ThreadPlace> WholeCores(uint32_t cores, bool smt) {
  std::vector<ThreadPlace> places;
  for (uint32_t c = 0; c < cores; ++c) {
    // One place per thread, core by core: 2 cores with SMT give {0,0}, {0,1}, {1,0}, {1,1}, and
    // without SMT {0,0}, {1,0}.
    for (uint32_t t = 0; t < (smt ? 2u : 1u); ++t) places.push_back({c, t});
  }
  return places;
}

// A package without memory rows, for the CPU rows and the bars.
MonitorPackage Cores(uint32_t cores, bool smt) {
  // The first field counts threads, twice the cores with SMT. The memory pointer is null, and the
  // last field is false where the buffered-memory test passes true.
  return {smt ? 2 * cores : cores, cores, smt, WholeCores(cores, smt), nullptr, false};
}

QStringList Labels(const MonitorTable& table, const std::vector<int>& ids) {
  QStringList labels;
  // Each id is looked up through Row(), so the labels come back in the order the ids were given.
  for (const int id : ids) labels << table.Row(id).Label();
  return labels;
}

QString Text(const MonitorTable& table, int id, int column) {
  return table.Row(id).cells[column].text;
}

int Child(const MonitorTable& table, int group, int row) {
  // at() throws on a row index past the end, which fails the test instead of reading outside the
  // children.
  return table.Row(group).children.at(row);
}

SimulatedServerConfig Server(SimulatedShape shape) {
  SimulatedServerConfig config;
  config.shape = shape;
  return config;
}

TEST(MonitorTable, GroupsAlternatePerPackageWithTheirTags) {
  const MonitorTable table({Cores(2, true), Cores(3, false)});
  // Package 0 with two SMT cores and package 1 with three plain cores give one CPU group and one
  // MEM group per package, in package order.
  EXPECT_EQ(Labels(table, table.TopLevel()), (QStringList{"CPU 0", "MEM 0", "CPU 1", "MEM 1"}));
  // CPU groups are tagged 200 plus the package number and MEM groups 300 plus it; every child
  // repeats its group's tag.
  const int tags[] = {200, 300, 201, 301};
  for (size_t i = 0; i < 4; ++i) {
    const MonitorRow& group = table.Row(table.TopLevel()[i]);
    EXPECT_EQ(group.tag, tags[i]);
    EXPECT_TRUE(group.group);
    EXPECT_FALSE(group.expanded);
    EXPECT_EQ(group.cells[kLabelColumn].toolTip, group.Label());
    for (const int child : group.children) EXPECT_EQ(table.Row(child).tag, tags[i]);
  }
}

TEST(MonitorTable, ThreadRowsNameTheirCoreAndThreadOnlyWithTwoThreadsPerCore) {
  const MonitorTable table({Cores(2, true), Cores(3, false)});
  // Package 0 has two threads per core, so its rows name core and thread; package 1 has one, so
  // its rows name only the core.
  EXPECT_EQ(
      Labels(table, table.Row(table.CpuGroup(0)).children),
      (QStringList{"Core 0/Thread 0", "Core 0/Thread 1", "Core 1/Thread 0", "Core 1/Thread 1"}));
  EXPECT_EQ(Labels(table, table.Row(table.CpuGroup(1)).children),
            (QStringList{"Core 0", "Core 1", "Core 2"}));
  const MonitorRow& thread = table.Row(Child(table, table.CpuGroup(0), 3));
  EXPECT_FALSE(thread.group);
  EXPECT_EQ(thread.cells[kLabelColumn].toolTip, "Core 1/Thread 1");

  // Core 0's second thread offline: the rows after it used to be named one core too low.
  const MonitorTable gap({{3, 2, true, {{0, 0}, {1, 0}, {1, 1}}, nullptr, false}});
  EXPECT_EQ(Labels(gap, gap.Row(gap.CpuGroup(0)).children),
            (QStringList{"Core 0/Thread 0", "Core 1/Thread 0", "Core 1/Thread 1"}));
}

TEST(MonitorTable, CpuToolTipsCoverTheGroupAndItsThreads) {
  const MonitorTable table({Cores(1, true)});
  const MonitorRow& group = table.Row(table.CpuGroup(0));
  const MonitorRow& thread = table.Row(Child(table, table.CpuGroup(0), 1));
  const char* status = "bit[0]=Thermal Throttle, bit[1]=PROCHOT, bit[2]=Critical Temperature";
  const char* groupTips[] = {"Average Frequency (MHz)",
                             "Uncore Frequency (MHz)",
                             "Average Usage (%)",
                             "Package Temperature (C)",
                             "Package DTS",
                             "Voltage (V)",
                             "Power (W)",
                             status,
                             "Thermal Margin",
                             "Thermal Alert"};
  // Both arrays are indexed column − 1, so entry 0 belongs to kFrequencyColumn. Thread rows leave
  // uncore, voltage, power and margin without tooltips.
  const char* threadTips[] = {
      "Frequency (MHz)", "", "Usage (%)", "Temperature (C)", "DTS", "", "", status, "",
      "Thermal Alert"};
  for (int column = kFrequencyColumn; column < kMonitorColumnCount; ++column) {
    EXPECT_EQ(group.cells[column].toolTip, groupTips[column - 1]) << column;
    EXPECT_EQ(thread.cells[column].toolTip, threadTips[column - 1]) << column;
  }
  // With no memory behind it, the MEM group has no tooltip in its power column.
  EXPECT_TRUE(table.Row(table.MemGroup(0)).cells[kPowerColumn].toolTip.isEmpty());
}

TEST(MonitorTable, CpuGroupAndThreadFormats) {
  MonitorTable table({Cores(2, true)});
  // The group is expanded so UpdateCpuGroup also writes the thread rows.
  table.SetExpanded(table.CpuGroup(0), true);
  // Four threads: core 0 gets threads 0 and 1, core 1 gets threads 2 and 3.
  PackageMetrics metrics(4);
  metrics.maxFrequency = 3456.78e6;
  metrics.averageFrequency = 1000e6;  // the group shows the highest thread frequency instead
  metrics.averageUsage = 42.25;
  metrics.packageTemperature = 61;
  metrics.packageReadout = 39;
  metrics.voltage = 0.98765;
  metrics.powerTrack.rate = 123.45;
  metrics.prochotAny = 1;
  metrics.criticalAny = 1;
  metrics.threads[1].thermalFlag = 1;  // core 1 runs hot
  metrics.threads[1].coreTemperature = 97;
  metrics.threads[1].coreReadout = 3;
  metrics.threads[3].frequency = 2899.96e6;
  metrics.threads[3].usage = 12.34;
  metrics.threads[0].coreTemperature = 50;
  // Uncore 2700e6 Hz shows as "2700.0" MHz and the margin 10.5 as "10.500". Frequencies are given
  // in Hz and shown in MHz with one decimal.
  table.UpdateCpuGroup(0, metrics, 2700e6, 10.5);

  const int group = table.CpuGroup(0);
  // The status "6" is prochotAny and criticalAny together: bit 1 plus bit 2, as the status tooltip
  // lists them, is 2 + 4. Voltage keeps three decimals (0.98765 → "0.988") and power one (123.45 →
  // "123.5").
  const QStringList expected = {"3456.8", "2700.0", "42.2", "61",    "39",
                                "0.988",  "123.5",  "6",    "10.500"};
  for (int column = kFrequencyColumn; column <= kThermalMarginColumn; ++column) {
    EXPECT_EQ(Text(table, group, column), expected[column - 1]) << column;
  }
  EXPECT_EQ(table.Row(group).cells[kAlertColumn].image, kAlertImage);

  // Core 1, thread 1 shows its own frequency and usage and its core's temperatures.
  const MonitorRow& hot = table.Row(Child(table, group, 3));
  // Frequency and usage come from the row's own entry threads[3] (2899.96e6 Hz → "2900.0").
  // Temperature, DTS and status come from threads[1], the entry for its core number 1.
  EXPECT_EQ(hot.cells[kFrequencyColumn].text, "2900.0");
  EXPECT_EQ(hot.cells[kUsageColumn].text, "12.3");
  EXPECT_EQ(hot.cells[kTemperatureColumn].text, "97");
  EXPECT_TRUE(hot.cells[kTemperatureColumn].red);
  EXPECT_EQ(hot.cells[kDtsColumn].text, "3");
  EXPECT_EQ(hot.cells[kThermalStatusColumn].text, "1");
  EXPECT_EQ(hot.cells[kAlertColumn].image, kAlertImage);
  EXPECT_TRUE(hot.cells[kUncoreColumn].text.isEmpty());
  EXPECT_TRUE(hot.cells[kPowerColumn].text.isEmpty());

  const MonitorRow& cool = table.Row(Child(table, group, 1));  // core 0, thread 1
  // Core 0's row reads threads[0], so it shows 50 and no flag.
  EXPECT_EQ(cool.cells[kTemperatureColumn].text, "50");
  EXPECT_FALSE(cool.cells[kTemperatureColumn].red);
  EXPECT_EQ(cool.cells[kThermalStatusColumn].text, "0");
  EXPECT_EQ(cool.cells[kAlertColumn].image, kNoImage);

  metrics.prochotAny = metrics.criticalAny = 0;
  metrics.threads[1].thermalFlag = 0;
  table.UpdateCpuGroup(0, metrics, 2700e6, 10.5);
  EXPECT_EQ(table.Row(group).cells[kAlertColumn].image, kNoImage);
  // Core temperature is still 97, yet the red mark is gone once thermalFlag is 0: the colour
  // follows the flag, not the reading.
  EXPECT_FALSE(table.Row(Child(table, group, 3)).cells[kTemperatureColumn].red);
}

TEST(MonitorTable, ThermalMarginShowsDecodedDegrees) {
  const struct {
    uint32_t raw;
    const char* text;
  } cases[] = {{0x0A32, "10.500"}, {0x0A64, "10.100"}, {0x8A00, "-117.000"}};
  MonitorTable table({Cores(1, false)});
  for (const auto& c : cases) {
    // A fresh one-thread PackageMetrics each time, with uncore 0, so only the margin differs
    // between cases.
    table.UpdateCpuGroup(0, PackageMetrics(1), 0, DecodeThermalMargin(c.raw));
    EXPECT_EQ(Text(table, table.CpuGroup(0), kThermalMarginColumn), c.text) << c.raw;
  }
}

TEST(MonitorTable, UsageRoundsUpFromNinetyNineAndStopsAtOneHundred) {
  const struct {
    double usage;
    const char* grid;
    const char* bar;
    int position;
  } cases[] = {{99.2, "100.0", "100 %", 100},
               {98.6, "98.6", "99 %", 98},
               {150.0, "100.0", "100 %", 100},
               {99.0, "99.0", "99 %", 99},
               {0.0, "0.0", "0 %", 0}};
  // Cases trace the rounding. 99.2 is above 99, so the grid shows 100.0 and the bar 100 % at 100.
  // 98.6 keeps "98.6" in the grid, while the bar text rounds to 99 % and its position drops to 98.
  // 150 is clamped to 100 everywhere.
  MonitorTable table({Cores(1, false)});
  table.SetExpanded(table.CpuGroup(0), true);
  UsageBars bars({Cores(1, false)});
  for (const auto& c : cases) {
    std::vector<PackageMetrics> metrics(1, PackageMetrics(1));
    metrics[0].averageUsage = c.usage;
    metrics[0].threads[0].usage = c.usage;
    table.UpdateCpuGroup(0, metrics[0], 0, 0);
    bars.Update(metrics);
    EXPECT_EQ(Text(table, table.CpuGroup(0), kUsageColumn), c.grid) << c.usage;
    EXPECT_EQ(Text(table, Child(table, table.CpuGroup(0), 0), kUsageColumn), c.grid) << c.usage;
    // cells[0] is the bar row's average column, so cells[1] is core 0.
    const UsageBarCell& core = bars.Rows()[0].cells[1];
    EXPECT_EQ(core.text, c.bar) << c.usage;
    EXPECT_EQ(core.position, c.position) << c.usage;
  }
}

TEST(MonitorTable, MemoryRowsOnTheSimulatedServerNumberTheSecondControllersChannelsOnward) {
  // Slot 0 of every channel of both controllers.
  LoadedServer server(Server({1, 2, 2}));
  MonitorSampling sampling(server.model);
  const MonitorTable table(sampling.Packages());
  const int group = table.MemGroup(0);
  // The first controller's four DIMMs take channels 0 to 3, and the second controller's four take
  // channels 2 to 5, so labels for channels 2 and 3 appear twice.
  EXPECT_EQ(Labels(table, table.Row(group).children),
            (QStringList{"Channel 0/DIMM 0", "Channel 1/DIMM 0", "Channel 2/DIMM 0",
                         "Channel 3/DIMM 0", "Channel 2/DIMM 0", "Channel 3/DIMM 0",
                         "Channel 4/DIMM 0", "Channel 5/DIMM 0"}));
  EXPECT_EQ(table.Row(group).cells[kPowerColumn].toolTip, "Total DIMM(s) Power");
  EXPECT_EQ(table.Row(group).cells[kTemperatureColumn].toolTip, "Average DIMM(s) Temperature");
  // Child 5 is a DIMM row of the second controller, which has its own per-DIMM tooltip.
  EXPECT_EQ(table.Row(Child(table, group, 5)).cells[kTemperatureColumn].toolTip,
            "DIMM Temperature (C)");
}

TEST(MonitorTable, AMemoryGroupWithoutDimmsShowsZeroAndHasNoRowsNorToolTips) {
  SimulatedServerConfig config = Server({1, 2, 2});
  // Removing every DIMM leaves the MEM group with no children. It still shows a temperature of "0"
  // and a power value, but no tooltips in any column.
  config.dimms.clear();
  LoadedServer server(config);
  MonitorSampling sampling(server.model);
  MonitorTable table(sampling.Packages());
  table.SetExpanded(table.MemGroup(0), true);
  table.Refresh(sampling);
  const MonitorRow& group = table.Row(table.MemGroup(0));
  EXPECT_TRUE(group.children.empty());
  EXPECT_EQ(group.cells[kTemperatureColumn].text, "0");
  EXPECT_FALSE(group.cells[kPowerColumn].text.isEmpty());
  for (int column = kFrequencyColumn; column < kMonitorColumnCount; ++column) {
    EXPECT_TRUE(group.cells[column].toolTip.isEmpty()) << column;
  }
}

// One package whose DIMMs sit behind memory buffers: the register-file fake answers what a
// buffered platform answers.
struct BufferedPackage {
  // kWindow is the MMConfig base used by both the PCI answer in the constructor and the addresses
  // written by Dimm().
  static constexpr uint32_t kWindow = 0x80000000;
  static constexpr uint8_t kBus = 0x7F;
  static constexpr uint32_t kBufferedPlatform = 7;

  // processors is declared before topology, so it is built first and can be handed to topology.
  // The unique_ptrs after them are destroyed in reverse order, so info goes before mem, uncore and
  // cpu.
  BufferedPackage() : processors(Machine().Processors(true)), topology(processors) {
    topology.enumerate();
    // Register answers are set on msr before CreateCpu and CreateMem are given msr. The bus number
    // goes at bit 8 and kBufferedPlatform at bit 50.
    msr.Set(0, reg::kUncoreBusNumbers, uint64_t{kBus} << 8);
    msr.Set(0, reg::kPlatformId, uint64_t{kBufferedPlatform} << 50);
    // The PCI config read at key {0, 5, 0, 0x90} answers kWindow, the same base Dimm() uses when
    // it builds addresses.
    msr.pci[{0, 5, 0, 0x90}] = kWindow;
    cpu = CreateCpu(0, msr, topology);
    uncore = std::make_unique<UncoreConfigSpace>(*cpu);
    mem = CreateMem(*cpu, *uncore, msr);
    info = std::make_unique<PackageMemoryInfo>(*cpu, *mem, memory, clock);
  }

  static test::ScriptedMachine Machine() {
    test::ScriptedMachine machine;
    // One package of two cores with two threads each, matching the four-thread MonitorPackage
    // built in the test.
    machine.apicIds = test::ApicIds(1, 2, 2, 6);
    machine.signatureEax = 0x306E4;
    return machine;
  }

  void Dimm(uint32_t controller, uint32_t channel, uint32_t slot) {
    const MMConfigBase base{kWindow, 0};
    msr.physical[MMConfigAddress(base, kBus, reg::kControllerMainDevice[controller],
                                 reg::kChannelTechnologyFunction[channel],
                                 reg::kDimmTechnologyOffset[slot])] = 0x4000;
    // Channels 0 and 1 read their temperature through thermal device A, channels 2 and 3 through
    // device B.
    const uint32_t device = channel < 2 ? reg::kControllerThermalDeviceA[controller]
                                        : reg::kControllerThermalDeviceB[controller];
    msr.physical[MMConfigAddress(base, kBus, device, reg::kChannelThermalFunction[channel],
                                 reg::kDimmTemperatureOffset[slot])] = 40;
  }

  DimmSlot& Slot(uint32_t controller, uint32_t channel, uint32_t slot) {
    // Gives the test direct access to a slot found by discover(), so it can set the temperature
    // the table then reads.
    return mem->controllers[controller].channels[channel].dimms[slot];
  }

  test::FakeProcessors processors;
  ProcessorTopology topology;
  test::FakeMSR msr;
  test::FixedMemoryFacts memory;
  test::ManualClock clock;
  std::unique_ptr<CPU> cpu;
  std::unique_ptr<UncoreConfigSpace> uncore;
  std::unique_ptr<MEM> mem;
  std::unique_ptr<PackageMemoryInfo> info;
};

TEST(MonitorTable, BufferedMemoryShowsOneGroupPerBufferWithItsLinksChannels) {
  BufferedPackage package;
  package.Dimm(0, 0, 0);
  package.Dimm(0, 3, 1);
  package.Dimm(1, 2, 0);
  package.mem->discover();
  ASSERT_TRUE(package.info->hasMemoryBuffers());
  // The memory pointer and the true last field make this package's MEM group take the buffered
  // layout.
  MonitorTable table({{4, 2, true, WholeCores(2, true), package.mem.get(), true}});

  const int group = table.MemGroup(0);
  const std::vector<int>& buffers = table.Row(group).children;
  // Here slot (0, 0, 0) lands on MXB 0, (0, 3, 1) on MXB 1 and (1, 2, 0) on MXB 3, while MXB 2 is
  // listed with no DIMM rows.
  ASSERT_EQ(Labels(table, buffers), (QStringList{"MXB 0", "MXB 1", "MXB 2", "MXB 3"}));
  EXPECT_EQ(Labels(table, table.Row(buffers[0]).children), QStringList{"Channel 0/DIMM 0"});
  EXPECT_EQ(Labels(table, table.Row(buffers[1]).children), QStringList{"Channel 3/DIMM 1"});
  EXPECT_TRUE(table.Row(buffers[2]).children.empty());
  EXPECT_EQ(Labels(table, table.Row(buffers[3]).children), QStringList{"Channel 2/DIMM 0"});
  for (const int buffer : buffers) {
    EXPECT_TRUE(table.Row(buffer).group);
    EXPECT_EQ(table.Row(buffer).tag, 300);
    EXPECT_EQ(table.Row(buffer).cells[kTemperatureColumn].toolTip, "MXB Temperature (C)");
  }

  package.Slot(0, 0, 0).temperature = 41;
  package.Slot(0, 3, 1).temperature = 47;
  package.Slot(1, 2, 0).temperature = 44;
  // Each buffer gets a distinct link 0 temperature, 60 + b, so the check below can tell the
  // buffers apart.
  for (uint32_t b = 0; b < 4; ++b) {
    package.mem->buffers[b].links[0].temperature = static_cast<int32_t>(60 + b);
    package.mem->buffers[b].links[1].temperature = 99;  // only link 0 is shown
  }
  MemoryMetrics metrics;
  metrics.dramPowerTrack.rate = 17.25;
  // Power rate 17.25 shows as "17.2". The group temperature is the highest of the DIMM readings
  // 41, 47 and 44.
  table.UpdateMemGroup(0, metrics);
  EXPECT_EQ(Text(table, group, kPowerColumn), "17.2");
  EXPECT_EQ(Text(table, group, kTemperatureColumn), "47");             // the highest DIMM
  EXPECT_TRUE(Text(table, buffers[0], kTemperatureColumn).isEmpty());  // collapsed

  // Expanding the memory group refreshes buffers and DIMMs, whether or not the buffer rows are
  // expanded themselves.
  table.SetExpanded(group, true);
  // The buffers now show 60 to 63, and their DIMM rows show the slot temperatures, without any
  // buffer row being expanded itself.
  table.UpdateMemGroup(0, metrics);
  for (int b = 0; b < 4; ++b) {
    EXPECT_EQ(Text(table, buffers[b], kTemperatureColumn), QString::number(60 + b));
  }
  EXPECT_EQ(Text(table, Child(table, buffers[1], 0), kTemperatureColumn), "47");
  EXPECT_EQ(Text(table, Child(table, buffers[3], 0), kTemperatureColumn), "44");
}

TEST(MonitorTable, ACollapsedGroupKeepsTheTextsOfItsRows) {
  LoadedServer server(Server({1, 2, 2}));
  MonitorSampling sampling(server.model);
  MonitorTable table(sampling.Packages());
  const int cpu = table.CpuGroup(0);
  const int mem = table.MemGroup(0);
  const int thread = Child(table, cpu, 0);
  const int dimm = Child(table, mem, 0);

  // With both groups collapsed, the refresh fills the group rows only and leaves thread and DIMM
  // rows empty.
  server.clock.AdvanceSeconds(1);
  table.Refresh(sampling);
  EXPECT_FALSE(Text(table, cpu, kPowerColumn).isEmpty());
  EXPECT_FALSE(Text(table, mem, kTemperatureColumn).isEmpty());
  EXPECT_TRUE(Text(table, thread, kFrequencyColumn).isEmpty());
  EXPECT_TRUE(Text(table, dimm, kTemperatureColumn).isEmpty());

  table.SetExpanded(cpu, true);
  table.SetExpanded(mem, true);
  server.LoadPackage(0, test::kTdpLoad);
  server.clock.AdvanceSeconds(1);
  table.Refresh(sampling);
  const QString busy = Text(table, thread, kUsageColumn);
  EXPECT_EQ(busy, "100.0");
  EXPECT_FALSE(Text(table, dimm, kTemperatureColumn).isEmpty());

  table.SetExpanded(cpu, false);
  server.IdleAll();
  server.clock.AdvanceSeconds(1);
  table.Refresh(sampling);
  EXPECT_EQ(Text(table, thread, kUsageColumn), busy);
  EXPECT_NE(Text(table, cpu, kUsageColumn), "100.0");
}

TEST(UsageBars, RowsPerPackageAndColumnsForTheWidestPackage) {
  UsageBars bars({Cores(8, true), Cores(6, true)});
  // Columns follow the widest package, 8 cores, so each row has 9 cells: the average plus 8 cores.
  // Package 1's cells for cores 6 and 7 are marked not present.
  EXPECT_EQ(bars.CoreColumns(), 8u);
  ASSERT_EQ(bars.Rows().size(), 4u);
  const char* labels[] = {" CPU 0 (Physical)", " CPU 0 (Logical)", " CPU 1 (Physical)",
                          " CPU 1 (Logical)"};
  for (size_t i = 0; i < 4; ++i) {
    const UsageBarRow& row = bars.Rows()[i];
    EXPECT_EQ(row.label, labels[i]);
    ASSERT_EQ(row.cells.size(), 9u);
    EXPECT_EQ(row.cells[0].colour, 0);
    for (uint32_t c = 0; c < 8; ++c) {
      EXPECT_EQ(row.cells[1 + c].present, i < 2 || c < 6) << i << " " << c;
    }
  }
  // Core 7 (cell 8) gets colour 8, one past its core number. Further along, core 27 has wrapped to
  // colour 0 and core 29 is at 2.
  EXPECT_EQ(bars.Rows()[0].cells[8].colour, 8);

  // Without SMT a package gets only its Physical row.
  const UsageBars single({Cores(30, false)});
  ASSERT_EQ(single.Rows().size(), 1u);
  EXPECT_EQ(single.Rows()[0].label, " CPU 0 (Physical)");
  EXPECT_EQ(single.Rows()[0].cells[1 + 27].colour, 0);  // core 27 wraps to the first colour
  EXPECT_EQ(single.Rows()[0].cells[1 + 29].colour, 2);
}

TEST(UsageBars, PhysicalRowsShowTheFirstThreadAndLogicalRowsTheSecond) {
  UsageBars bars({Cores(2, true)});
  std::vector<PackageMetrics> metrics(1, PackageMetrics(4));
  // The Physical row takes the first thread of each core (10 and 30) and the Logical row the
  // second (20 and 150). The physical average is (10 + 30) / 2 = 20.
  const double usage[] = {10, 20, 30, 150};  // core 0: 10, 20; core 1: 30, 150
  for (int t = 0; t < 4; ++t) metrics[0].threads[t].usage = usage[t];
  bars.Update(metrics);
  const UsageBarRow& physical = bars.Rows()[0];
  const UsageBarRow& logical = bars.Rows()[1];
  EXPECT_EQ(physical.cells[1].text, "10 %");
  EXPECT_EQ(physical.cells[2].text, "30 %");
  EXPECT_EQ(physical.cells[0].text, "20 %");
  EXPECT_EQ(physical.cells[0].position, 20);
  EXPECT_EQ(logical.cells[1].text, "20 %");
  EXPECT_EQ(logical.cells[2].text, "100 %");
  EXPECT_EQ(logical.cells[2].position, 100);
  // The average takes 150 as it came: (20 + 150) / 2.
  EXPECT_EQ(logical.cells[0].text, "85 %");
  EXPECT_EQ(logical.cells[0].position, 85);
}

}  // namespace
}  // namespace calyra
