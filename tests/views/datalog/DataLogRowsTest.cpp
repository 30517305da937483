// Tests of the Data Log's processor and memory rows.
#include "views/datalog/DataLogRows.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "hardware/MEM.h"
#include "support/SimulatedModel.h"

namespace calyra {
namespace {

// Every row built in this file gets this stamp as column 0. The expected rows compare it as text,
// so it must stay 15 characters in this form.
const std::string kStamp = "20260101_120000";

// A package of two cores with two threads each, as a sample left it.
PackageMetrics Sampled() {
  // Four thread entries, one for each place in both place lists below. The values are chosen to
  // show the formatting: 2394.57e6 is logged as "2394.6" (MHz, one decimal), 0.9514 as "0.951" and
  // 86.44 as "86.4".
  PackageMetrics metrics(4);
  metrics.maxFrequency = 2394.57e6;
  metrics.averageUsage = 99.2;
  metrics.packageTemperature = 48;
  metrics.packageReadout = 53;
  metrics.voltage = 0.9514;
  metrics.powerTrack.rate = 86.44;
  metrics.thermalAny = 1;
  metrics.criticalAny = 1;
  // Only entry 1 has core temperature and readout. The expected rows show these reaching the row
  // of any thread whose core number is 1.
  metrics.threads[1].coreTemperature = 47;
  metrics.threads[1].coreReadout = 54;
  metrics.threads[1].prochotFlag = 1;
  // A zero frequency is padded to " 0.0", and usage 99.2 gets two decimals, "99.20".
  metrics.threads[3].frequency = 0.0;
  metrics.threads[3].usage = 99.2;
  // 3000.04e6 Hz becomes "3000.0". Usage 150 stays "150.00", above 100, to show the log does not
  // cap it.
  metrics.threads[0].frequency = 3000.04e6;
  metrics.threads[0].usage = 150.0;
  return metrics;
}

// Each place is {core, thread}, written as columns 2 and 3 of a thread row. The first list has two
// threads per core; the second puts every thread on its own core as thread 0.
const std::vector<ThreadPlace> kTwoCoresOfTwoThreads = {{0, 0}, {0, 1}, {1, 0}, {1, 1}};
const std::vector<ThreadPlace> kFourCores = {{0, 0}, {1, 0}, {2, 0}, {3, 0}};

TEST(DataLogRows, ProcessorRowsShowTheirValuesAsMeasured) {
  std::vector<LogRow> rows;
  // Package 1 gives column 1 "1". 2700e6 becomes column 5 "2700.0" and 10.5 becomes column 12
  // "10.500". These two are filled only in the package row. The final true asks for the per-thread
  // rows.
  AppendCpuRows(kStamp, 1, Sampled(), {2700e6, 10.5, kTwoCoresOfTwoThreads}, true, rows);
  ASSERT_EQ(rows.size(), 5u) << "the package row, then one row per logical processor";
  EXPECT_EQ(rows[0], (LogRow{kStamp, "1", "", "", "2394.6", "2700.0", "99.2", "48", "53", "0.951",
                             "86.4", "5", "10.500"}));
  // Usage keeps its decimals: no rounding up and no cap in the log.
  EXPECT_EQ(rows[1],
            (LogRow{kStamp, "1", "0", "0", "3000.0", "", "150.00", "0", "0", "", "", "0", ""}));
  // Thread 3 sits at place {1, 1}, so it shows entry 1's core temperature 47 and readout 54, not
  // those of its own entry.
  EXPECT_EQ(rows[4],
            (LogRow{kStamp, "1", "1", "1", " 0.0", "", "99.20", "47", "54", "", "", "2", ""}));
}

TEST(DataLogRows, WithoutCothreadingEveryThreadIsACoreAndThreadZero) {
  std::vector<LogRow> rows;
  // A 0.0 value in the second field still prints as " 0.0". A negative last value, -117, prints
  // with three decimals and no clamping.
  AppendCpuRows(kStamp, 0, Sampled(), {0.0, -117.0, kFourCores}, true, rows);
  ASSERT_EQ(rows.size(), 5u);
  EXPECT_EQ(rows[0][5], " 0.0");
  EXPECT_EQ(rows[0][12], "-117.000");
  for (uint32_t t = 0; t < 4; ++t) {
    EXPECT_EQ(rows[t + 1][2], std::to_string(t));
    EXPECT_EQ(rows[t + 1][3], "0");
  }
  // With four cores, thread 1 is core 1, so its row (row 2, after the package row) carries entry
  // 1's temperature 47.
  EXPECT_EQ(rows[2][7], "47") << "thread 1 is core 1";

  rows.clear();
  // Passing false instead of true drops every thread row.
  AppendCpuRows(kStamp, 0, Sampled(), {0.0, 0.0, kFourCores}, false, rows);
  EXPECT_EQ(rows.size(), 1u) << "the summary level logs the package row only";
}

// A package's memory as the simulated server has it, with the layout a test gives.
struct Memory : test::SimulatedModel {
  // One package, so mem(0) is the only memory this fixture edits.
  Memory() : SimulatedModel({1, 2, 1}) {}
  MEM& Mem() { return model.mem(0); }
  // Populate marks the slot filled and also marks its controller present. Tests call Empty first,
  // so only the slots they populate count.
  void Populate(uint32_t controller, uint32_t channel, uint32_t slot, int32_t temperature) {
    DimmSlot& dimm = Mem().controllers[controller].channels[channel].dimms[slot];
    dimm.populated = true;
    dimm.temperature = temperature;
    Mem().controllers[controller].present = true;
  }
  // Empty clears controllers, slots and buffers, leaving no memory until a test adds it.
  void Empty() {
    for (MemoryController& controller : Mem().controllers) {
      controller.present = false;
      for (MemoryChannel& channel : controller.channels) {
        for (DimmSlot& dimm : channel.dimms) dimm.populated = false;
      }
    }
    for (MemoryBuffer& buffer : Mem().buffers) buffer.present = false;
  }
};

TEST(DataLogRows, MemoryRowsGoByControllerChannelAndSlot) {
  Memory memory;
  memory.Empty();
  memory.Populate(0, 1, 2, 39);
  memory.Populate(1, 0, 0, 44);
  memory.Populate(1, 3, 1, 41);
  MemoryMetrics metrics;
  metrics.dramPowerTrack.rate = 12.46;
  std::vector<LogRow> rows;
  // The first false means no buffers. The package row takes the highest DIMM temperature, 44, and
  // the DRAM power rounded to one decimal, 12.46 to "12.5".
  AppendMemRows(kStamp, 1, memory.Mem(), metrics, false, true, rows);
  const std::vector<LogRow> expected = {{kStamp, "1", "", "", "", "44", "12.5"},
                                        {kStamp, "1", "", "1", "2", "39", ""},
                                        {kStamp, "1", "", "2", "0", "44", ""},
                                        {kStamp, "1", "", "5", "1", "41", ""}};
  // The channel column is controller × 2 + channel. For example, controller 1 channel 3 is 1×2+3 =
  // 5, and controller 0 channel 1 stays 1.
  EXPECT_EQ(rows, expected) << "controller 1 numbers its channels from 2";

  memory.Empty();
  rows.clear();
  AppendMemRows(kStamp, 0, memory.Mem(), MemoryMetrics{}, false, true, rows);
  // With nothing populated, only the package row remains, with temperature "0" and power "0.0".
  EXPECT_EQ(rows, (std::vector<LogRow>{{kStamp, "0", "", "", "", "0", "0.0"}}));
}

TEST(DataLogRows, BufferedMemoryLogsItsBuffersThenTheirDimmsSlotBySlot) {
  Memory memory;
  memory.Empty();
  // Buffer 1 of controller 0 carries channels 2 and 3 through its links.
  MemoryBuffer& buffer = memory.Mem().buffers[1];
  buffer.present = true;
  buffer.controller = 0;
  buffer.links = {BufferLink{0, 2, 0, 36}, BufferLink{1, 3, 1, 37}};
  memory.Populate(0, 3, 0, 40);
  memory.Populate(0, 2, 1, 42);
  memory.Populate(0, 3, 1, 43);
  std::vector<LogRow> rows;
  // True asks for buffers. After the package row, whose 43 is the highest DIMM, comes buffer 1's
  // row (column 2 "1"). Then its DIMMs follow, ordered by slot before channel: slot 0 of channel
  // 3, then slot 1 of channels 2 and 3.
  AppendMemRows(kStamp, 0, memory.Mem(), MemoryMetrics{}, true, true, rows);
  const std::vector<LogRow> expected = {{kStamp, "0", "", "", "", "43", "0.0"},
                                        {kStamp, "0", "1", "", "", "36", ""},
                                        {kStamp, "0", "1", "3", "0", "40", ""},
                                        {kStamp, "0", "1", "2", "1", "42", ""},
                                        {kStamp, "0", "1", "3", "1", "43", ""}};
  EXPECT_EQ(rows, expected);
}

}  // namespace
}  // namespace calyra
