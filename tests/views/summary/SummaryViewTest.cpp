// Tests of the Summary's rows and tab on a register-file fake.
#include <gtest/gtest.h>

#include <QAbstractItemModelTester>
#include <QCoreApplication>
#include <QFont>
#include <QKeyEvent>
#include <QTest>
#include <QTreeView>
#include <memory>
#include <string>
#include <vector>

#include "orchestration/SystemModel.h"
#include "platform/Registers.h"
#include "support/FakeMSR.h"
#include "support/FakePlatform.h"
#include "views/summary/CHWInfoDlg.h"
#include "views/summary/SummaryModel.h"
#include "views/summary/SummaryRows.h"

namespace calyra {
namespace {

using test::FakeMSR;

// Turbo ratios 40, 39, 38 ... for 1, 2, 3 ... active cores, eight to a register.
uint64_t TurboRegister(uint32_t firstActiveCores) {
  // Byte b holds 40 - (firstActiveCores + b - 1), so TurboRegister(9) packs 32 in byte 0 down to
  // 25 in byte 7. The tests read ratio 32 as 3200 MHz for nine active cores.
  uint64_t value = 0;
  for (uint32_t byte = 0; byte < 8; ++byte) {
    value |= uint64_t{40 - (firstActiveCores + byte - 1)} << (8 * byte);
  }
  return value;
}

// One package of `cores` cores with two threads each, identity and limits in its registers.
struct FakeServer {
  // Registers are written only after initialize, because Set sizes its loop from the model's first
  // package and writes through the fake that the model now holds.
  explicit FakeServer(uint32_t cores, std::string brand = "Kavex(R) Test CPU @ 2.30GHz") {
    test::ScriptedMachine machine;
    machine.apicIds = test::ApicIds(1, cores, 2, 6);
    machine.brand = std::move(brand);
    machine.caches = {{3, 2, 64, 8, 512}, {3, 3, 64, 20, 20480}};  // 256 KB, 25600 KB
    auto platform = std::make_unique<test::FakePlatform>(machine);
    // The raw pointer is taken before the move, since the unique_ptr cannot be used to reach the
    // fake after std::move.
    test::FakePlatform* fake = platform.get();
    ok = model.initialize(std::move(platform));
    msr = fake->registers;
    // The value sits in the upper 32 bits, and the summary shows it as BIOS Patch ID 0x0000002A.
    Set(reg::kMicrocodeSignature, uint64_t{0x2A} << 32);
    Set(reg::kPlatformInfo, (uint64_t{12} << 40) | (23u << 8));  // minimum 1200, base 2300 MHz
    // With bit 50 set, the summary shows Platform ID 1.
    Set(reg::kPlatformId, uint64_t{1} << 50);
    Set(reg::kPackagePowerInfo, 145);
    // The upper half 174 and the lower half 145 appear as PL2 174 W and PL1 145 W. The package
    // power info of 145 appears as TDP Power 145 W.
    Set(reg::kPackagePowerLimit, (uint64_t{174} << 32) | 145);
    // The fields at bits 24, 16 and 8 appear as TCC Offset 5, Tprochot 90 C and T-Control 10.
    Set(reg::kTemperatureTarget, (5u << 24) | (90u << 16) | (10u << 8));
    // Three registers of eight bytes cover 1 to 24 active cores. For a larger package, the rows
    // above 24 show 0 MHz, as the 28-core test checks.
    Set(reg::kTurboRatioLimit, TurboRegister(1));
    Set(reg::kTurboRatioLimit1, TurboRegister(9));
    Set(reg::kTurboRatioLimit2, TurboRegister(17));
  }

  // Every processor answers the same package-wide value.
  void Set(uint32_t index, uint64_t value) {
    // Only package 0's logical processor count bounds the loop, so this fills every processor of a
    // single-package FakeServer.
    for (uint32_t p = 0; p < model.cpu(0).LogicalProcessorCount(); ++p) msr->Set(p, index, value);
  }

  SystemModel model;
  FakeMSR* msr = nullptr;
  // Holds initialize's result, and each test asserts it before reading rows.
  bool ok = false;
};

// Joins caption and value with a bar, so a whole group compares in one EXPECT_EQ and a failure
// prints the mismatching row.
std::vector<std::string> Lines(const SummaryGroup& group) {
  std::vector<std::string> lines;
  for (const SummaryRow& row : group.rows) lines.push_back(row.caption + "|" + row.value);
  return lines;
}

TEST(SummaryRows, TenCorePackageListsEveryRowInOrder) {
  // The brand is padded on both sides to check how the CPU Name row trims it.
  FakeServer server(10, "   Kavex(R) Test CPU @ 2.30GHz  ");
  ASSERT_TRUE(server.ok);
  const std::vector<SummaryGroup> groups = BuildSummary(server.model);
  ASSERT_EQ(groups.size(), 2u);
  EXPECT_EQ(groups[0].caption, "CPU 0");
  const std::vector<std::string> expected = {
      // leading blanks go, trailing blanks stay
      "CPU Name|Kavex(R) Test CPU @ 2.30GHz  ",
      "CPUID|0x000406F1",
      "BIOS Patch ID|0x0000002A",
      "Base Frequency|2300 MHz",
      "Minimum Frequency|1200 MHz",
      "Maximum Frequency|4000 MHz",
      "Platform ID|1",
      "Production Part|1",
      "Number of Physical Cores|10",
      "Number of Logical Cores|20",
      "L2 Cache|10 x 256 KB",
      "L3 Cache|25600 KB",
      "Cothreading|Enabled",
      "Upclock|Enabled",
      "TDP Power|145 W",
      "Power Limit (PL1)|145 W",
      "Power Limit (PL2)|174 W",
      "Tprochot|90 C",
      "TCC Offset|5",
      "T-Control|10",
      "Max Turbo|",
      "    1 Core Active|4000 MHz",
      "    2 Cores Active|3900 MHz",
      "    3 Cores Active|3800 MHz",
      "    4 Cores Active|3700 MHz",
      "    5 Cores Active|3600 MHz",
      "    6 Cores Active|3500 MHz",
      "    7 Cores Active|3400 MHz",
      "    8 Cores Active|3300 MHz",
      // bytes 0 and 1 of the second turbo register
      "    9 Cores Active|3200 MHz",
      "    10 Cores Active|3100 MHz",
  };
  // Max Turbo is row 20 with an empty value, and row 20 + n is n active cores, so ten cores make
  // 31 rows.
  EXPECT_EQ(Lines(groups[0]), expected);
  EXPECT_EQ(groups[1].caption, "Memory");
  // FakeServer sets no memory values, so these figures come from the fake platform.
  const std::vector<std::string> memory = {"Total System Memory|256 GB",
                                           "Free System Memory|1.0 GB"};
  EXPECT_EQ(Lines(groups[1]), memory);
}

// 28 cores exceed the 24 ratios that the three turbo registers carry.
TEST(SummaryRows, TwentyEightCoresReadZeroAboveTwentyFourActive) {
  FakeServer server(28);
  ASSERT_TRUE(server.ok);
  const std::vector<SummaryGroup> groups = BuildSummary(server.model);
  const std::vector<SummaryRow>& rows = groups[0].rows;
  // There are 21 fixed rows up to and including the Max Turbo heading, plus one per physical core.
  ASSERT_EQ(rows.size(), 21u + 28u);
  struct Case {
    uint32_t activeCores;
    const char* caption;
    const char* value;
  };
  // 16 reads byte 7 of the second register, 40 - (9 + 7 - 1) = 25, giving 2500 MHz. 17 reads byte
  // 0 of the third, 40 - 16 = 24, giving 2400 MHz.
  const Case cases[] = {
      {8, "    8 Cores Active", "3300 MHz"},   {16, "    16 Cores Active", "2500 MHz"},
      {17, "    17 Cores Active", "2400 MHz"}, {24, "    24 Cores Active", "1700 MHz"},
      {25, "    25 Cores Active", "0 MHz"},    {28, "    28 Cores Active", "0 MHz"}};
  for (const Case& c : cases) {
    // Row 20 is the Max Turbo heading, so row 20 + n is n active cores.
    const SummaryRow& row = rows[20 + c.activeCores];
    EXPECT_EQ(row.caption, c.caption);
    EXPECT_EQ(row.value, c.value) << c.caption;
  }
}

TEST(SummaryRows, ProductionPartIsTheInverseOfTheSampleBit) {
  struct Case {
    bool sampleBit;
    const char* shown;
  };
  for (const Case c : {Case{false, "1"}, Case{true, "0"}}) {
    FakeServer server(2);
    ASSERT_TRUE(server.ok);
    // Set rewrites the whole platform-info value on every processor, so only the Production Part
    // row, index 7, is checked afterwards.
    server.Set(reg::kPlatformInfo, reg::kSamplePart.Insert(0, c.sampleBit ? 1 : 0));
    const SummaryRow row = BuildSummary(server.model)[0].rows[7];
    EXPECT_EQ(row.caption, "Production Part");
    EXPECT_EQ(row.value, c.shown) << "sample bit " << c.sampleBit;
  }
}

TEST(SummaryRows, OneGroupPerPackageThenMemory) {
  test::ScriptedMachine machine;
  // Two packages of two cores with one thread each, so Cothreading reads Disabled.
  machine.apicIds = test::ApicIds(2, 2, 1, 6);
  SystemModel model;
  ASSERT_TRUE(model.initialize(std::make_unique<test::FakePlatform>(machine, false)));
  const std::vector<SummaryGroup> groups = BuildSummary(model);
  ASSERT_EQ(groups.size(), 3u);
  EXPECT_EQ(groups[0].caption, "CPU 0");
  EXPECT_EQ(groups[1].caption, "CPU 1");
  EXPECT_EQ(groups[2].caption, "Memory");
  // Row 12 of each CPU group is Cothreading.
  EXPECT_EQ(Lines(groups[1])[12], "Cothreading|Disabled");
}

TEST(SummaryView, GroupRowsAreBoldOnLightBlueAndTheModelIsSound) {
  FakeServer server(4);
  ASSERT_TRUE(server.ok);
  CHWInfoDlg view(server.model);
  SummaryModel& model = *view.Model();
  // Fatal mode aborts the test on any structural inconsistency, including during the reset that
  // Rebuild triggers at the end.
  QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::Fatal);
  EXPECT_EQ(model.headerData(0, Qt::Horizontal).toString(), "System Infomation");
  EXPECT_EQ(model.headerData(1, Qt::Horizontal).toString(), "");
  // The top level holds the CPU 0 group and the Memory group.
  ASSERT_EQ(model.rowCount(), 2);
  for (int column = 0; column < 2; ++column) {
    const QModelIndex group = model.index(0, column);
    EXPECT_TRUE(model.data(group, Qt::FontRole).value<QFont>().bold());
    EXPECT_EQ(model.data(group, Qt::BackgroundRole).value<QColor>(), QColor(202, 225, 255));
    // Row 0 under group 0 in the same column checks that property rows carry no background.
    const QModelIndex property = model.index(0, column, model.index(0, 0));
    EXPECT_FALSE(model.data(property, Qt::BackgroundRole).isValid());
  }
  EXPECT_EQ(model.index(0, 1).data().toString(), "");
  // Child row 1 of the first group is the CPUID row.
  EXPECT_EQ(model.index(1, 1, model.index(0, 0)).data().toString().toStdString(), "0x000406F1");
  // The CPU group has 21 fixed rows plus four turbo rows for four cores, and memory has two.
  EXPECT_EQ(model.rowCount(model.index(0, 0)), 21 + 4);
  EXPECT_EQ(model.rowCount(model.index(1, 0)), 2);
  EXPECT_TRUE(view.Grid()->isExpanded(model.index(0, 0)));
  EXPECT_TRUE(view.Grid()->isExpanded(model.index(1, 0)));
  view.Rebuild();  // the tester watches the reset
}

TEST(SummaryView, GroupRowsAreLightBlueUnderTheExpandArrowToo) {
  FakeServer server(4);
  ASSERT_TRUE(server.ok);
  CHWInfoDlg view(server.model);
  view.resize(800, 600);
  view.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));
  QTreeView& grid = *view.Grid();
  // Captures the painted viewport so the colours can be read pixel by pixel, including the branch
  // area left of each caption.
  const QImage picture = grid.viewport()->grab().toImage();
  for (int group = 0; group < view.Model()->rowCount(); ++group) {
    const QRect caption = grid.visualRect(view.Model()->index(group, 0));
    ASSERT_GT(caption.left(), 2);  // the branch area with the arrow lies left of the caption
    // Samples the first pixel column, the middle of the branch area and the last pixel before the
    // caption, two pixels below the row's top edge.
    for (const int x : {1, caption.left() / 2, caption.left() - 1}) {
      EXPECT_EQ(picture.pixelColor(x, caption.top() + 2), QColor(202, 225, 255)) << group << x;
    }
  }
}

TEST(SummaryView, TheCaptionColumnTakesThreeEighthsOfTheWidth) {
  FakeServer server(4);
  ASSERT_TRUE(server.ok);
  CHWInfoDlg view(server.model);
  view.resize(1280, 700);
  view.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));
  const int width = view.Grid()->viewport()->width();
  // 30/80 is three eighths, so an 800-pixel viewport gives 300. The tolerance of 1 allows for
  // integer rounding.
  EXPECT_NEAR(view.Grid()->columnWidth(0), width * 30 / 80, 1);
  view.resize(800, 700);
  // Delivers the resize so the view recomputes the column width before it is read.
  QCoreApplication::processEvents();
  EXPECT_NEAR(view.Grid()->columnWidth(0), view.Grid()->viewport()->width() * 30 / 80, 1);
}

TEST(SummaryView, AKeyReleaseReadsEverythingAgainAndExpandsEveryGroup) {
  FakeServer server(4);
  ASSERT_TRUE(server.ok);
  CHWInfoDlg view(server.model);
  QTreeView& grid = *view.Grid();
  // Child row 13 of the first group is Upclock.
  const QModelIndex upclock = view.Model()->index(13, 1, view.Model()->index(0, 0));
  ASSERT_EQ(upclock.data().toString().toStdString(), "Enabled");
  // Collapsing first shows that the refresh expands the group again.
  grid.collapse(view.Model()->index(0, 0));

  // Changes the turbo state behind the view, so the row can change only once the view rereads.
  server.model.cpu(0).setTurbo(0, false);
  QKeyEvent release(QEvent::KeyRelease, Qt::Key_F5, Qt::NoModifier);
  // sendEvent delivers synchronously, so the reread has finished before the checks below.
  QCoreApplication::sendEvent(&grid, &release);

  // Indexes are fetched again because the model was reset, so the one taken earlier is not reused.
  const QModelIndex group = view.Model()->index(0, 0);
  EXPECT_TRUE(grid.isExpanded(group));
  EXPECT_EQ(view.Model()->index(13, 1, group).data().toString().toStdString(), "Disabled");

  // The main window's hook after a turbo switch does the same.
  server.model.cpu(0).setTurbo(0, true);
  // Rebuild alone rereads everything, without a key event.
  view.Rebuild();
  EXPECT_EQ(view.Model()->index(13, 1, view.Model()->index(0, 0)).data().toString().toStdString(),
            "Enabled");
}

}  // namespace
}  // namespace calyra
