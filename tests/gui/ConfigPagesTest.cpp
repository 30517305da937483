// Tests of the CPU and memory configuration sheets and their pages.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QGroupBox>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QTabWidget>
#include <QTest>
#include <QTreeWidgetItem>
#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "gui/CEditCPUConfigPS.h"
#include "gui/CEditMEMConfigPS.h"
#include "gui/CPpgCPUConfig.h"
#include "gui/CPpgMEMConfig.h"
#include "gui/CPpgMEMOptions.h"
#include "gui/CheckBoxTree.h"
#include "gui/IntegerEdit.h"
#include "orchestration/TestConfiguration.h"
#include "support/FakePlatform.h"

namespace calyra {
namespace {

using test::RecordingPrompt;

// Every package has four cores, and the fixture sets up two packages.
constexpr uint32_t kCores = 4;

void Press(QDialog& dialog, QDialogButtonBox::StandardButton which) {
  // Clicks the button the way a user would, so the sheet's own OK or Cancel handling runs.
  dialog.findChild<QDialogButtonBox*>()->button(which)->click();
}

std::vector<int32_t> CoreFlags(const PackageTestSelection& package, bool memory) {
  std::vector<int32_t> flags;
  for (const CoreTestSelection& core : package.cores) {
    // Flags are 1 when the core is selected, and memory picks memSelected over cpuSelected.
    flags.push_back(memory ? core.memSelected : core.cpuSelected);
  }
  return flags;
}

std::vector<QString> TabTexts(const QTabWidget& tabs) {
  std::vector<QString> texts;
  for (int i = 0; i < tabs.count(); ++i) texts.push_back(tabs.tabText(i));
  return texts;
}

std::vector<QString> Entries(const QComboBox& list) {
  std::vector<QString> entries;
  for (int i = 0; i < list.count(); ++i) entries.push_back(list.itemText(i));
  return entries;
}

// Gathers the captions of all labels, group boxes and buttons, then sorts them so the comparison
// does not depend on layout order.
std::vector<QString> Captions(const QWidget& page) {
  std::vector<QString> captions;
  for (const QLabel* label : page.findChildren<QLabel*>()) captions.push_back(label->text());
  for (const QGroupBox* box : page.findChildren<QGroupBox*>()) captions.push_back(box->title());
  for (const QAbstractButton* box : page.findChildren<QAbstractButton*>()) {
    captions.push_back(box->text());
  }
  std::sort(captions.begin(), captions.end());
  return captions;
}

std::vector<QString> Sorted(std::vector<QString> texts) {
  std::sort(texts.begin(), texts.end());
  return texts;
}

class ConfigPagesTest : public ::testing::Test {
 protected:
  // The other tests rely on the values initPackages sets up: every package and core selected, and
  // power levels that open on "100 %".
  ConfigPagesTest() { config_.initPackages({kCores, kCores}); }

  std::unique_ptr<CEditCPUConfigPS> OpenCpuSheet(int kind) {
    // The sheet edits config_ in place; the core counts given here match initPackages.
    auto sheet = std::make_unique<CEditCPUConfigPS>(config_, std::vector<uint32_t>{kCores, kCores},
                                                    kind, prompt_);
    sheet->show();
    return sheet;
  }

  std::unique_ptr<CEditMEMConfigPS> OpenMemSheet() {
    auto sheet =
        std::make_unique<CEditMEMConfigPS>(config_, std::vector<uint32_t>{kCores, kCores}, prompt_);
    sheet->show();
    return sheet;
  }

  template <typename Page>
  static Page* PageAt(const PropertySheet& sheet, int index) {
    // qobject_cast gives null when the tab at index is not a Page.
    return qobject_cast<Page*>(sheet.Tabs()->widget(index));
  }

  TestConfiguration config_;
  RecordingPrompt prompt_;
};

TEST_F(ConfigPagesTest, SheetsHaveTheirCaptionsAndOnePagePerPackage) {
  auto cpu = OpenCpuSheet(cpu_test::kTdp);
  EXPECT_EQ(cpu->windowTitle(), "Edit CPU Test Configuration");
  EXPECT_EQ(cpu->objectName(), "CEditCPUConfigPS");
  EXPECT_EQ(TabTexts(*cpu->Tabs()), (std::vector<QString>{"CPU #0", "CPU #1"}));
  auto mem = OpenMemSheet();
  EXPECT_EQ(mem->windowTitle(), "Edit Memory Test Configuration");
  EXPECT_EQ(mem->objectName(), "CEditMEMConfigPS");
  // The memory sheet puts "General" first, so its package pages sit at indices 1 and 2.
  EXPECT_EQ(TabTexts(*mem->Tabs()), (std::vector<QString>{"General", "MEM #0", "MEM #1"}));
  const auto buttons = cpu->findChild<QDialogButtonBox*>()->buttons();
  EXPECT_EQ(buttons.size(), 2);
}

TEST_F(ConfigPagesTest, SheetWithoutPackagesStillCloses) {
  // With no packages there are no pages, yet OK must still accept.
  CEditCPUConfigPS sheet(config_, {}, cpu_test::kTdp, prompt_);
  sheet.show();
  Press(sheet, QDialogButtonBox::Ok);
  EXPECT_EQ(sheet.result(), QDialog::Accepted);
}

TEST_F(ConfigPagesTest, EveryCaptionIsAsTheUserKnowsIt) {
  auto cpu = OpenCpuSheet(cpu_test::kTdp);
  EXPECT_EQ(Captions(*cpu->Tabs()->widget(0)),
            Sorted({"Select this CPU to run stress test", "Power level and cores settings",
                    "Select the power level for this CPU and the core(s) on which to run the CPU "
                    "power test.",
                    "Power Level:"}));
  auto mem = OpenMemSheet();
  EXPECT_EQ(Captions(*mem->Tabs()->widget(1)),
            Sorted({"Select this MEM to run stress test", "Power level and cores settings",
                    "Select the power level for this MEM and the core(s) on which to run the MEM "
                    "power test.",
                    "Power Level:"}));
  EXPECT_EQ(
      Captions(*mem->Tabs()->widget(0)),
      Sorted({"Memory Test Options", "Memory basic test", "Memory extended test",
              "Read/Write ratio:", "Data pattern:", "Memory block size:", "per thread",
              "User block size:", "MB", "Enable memory bandwidth display", "B/W update interval:",
              "Hint: Enabling memory bandwidth display will stress system in proportion to "
              "the number of cores selected."}));
}

TEST_F(ConfigPagesTest, CpuPageShowsTreeAndListByTestKind) {
  struct Case {
    uint32_t kind;
    bool tree;
    bool list;
  };
  for (const Case& c :
       {Case{cpu_test::kTdp, false, false}, Case{cpu_test::kCorePowerLevel, true, true},
        Case{cpu_test::kCoreAvx, true, false}, Case{cpu_test::kPmax, false, false},
        Case{cpu_test::kPmaxApp, false, false}}) {
    SCOPED_TRACE(c.kind);
    // Core 1 is cleared before each case, so a shown tree has mixed children and its root reads
    // PartiallyChecked.
    config_.packages[0].cores[1].cpuSelected = 0;
    auto sheet = OpenCpuSheet(static_cast<int>(c.kind));
    auto* page = PageAt<CPpgCPUConfig>(*sheet, 0);
    EXPECT_EQ(page->SelectBox()->text(), "Select this CPU to run stress test");
    EXPECT_TRUE(page->SelectBox()->isChecked());
    // The tree is enabled because the package is selected, even for kinds that leave it empty.
    EXPECT_TRUE(page->Tree()->isEnabled());
    EXPECT_EQ(page->PowerLevelList()->isEnabled(), c.list);
    const std::vector<QString> levels{"100 %", " 90 %", " 80 %", " 70 %", " 60 %", " 50 %"};
    // Only kCorePowerLevel fills and enables the list; every other kind leaves it empty.
    EXPECT_EQ(Entries(*page->PowerLevelList()), c.list ? levels : std::vector<QString>{});
    if (!c.tree) {
      EXPECT_EQ(page->Tree()->topLevelItemCount(), 0);
      continue;
    }
    ASSERT_EQ(page->Tree()->topLevelItemCount(), 1);
    QTreeWidgetItem* root = page->Tree()->topLevelItem(0);
    EXPECT_EQ(root->text(0), "Check this to select all cores");
    EXPECT_TRUE(root->isExpanded());
    EXPECT_EQ(root->checkState(0), Qt::PartiallyChecked);
    ASSERT_EQ(root->childCount(), static_cast<int>(kCores));
    for (int i = 0; i < root->childCount(); ++i) {
      EXPECT_EQ(root->child(i)->text(0), QStringLiteral(" Core %1").arg(i));
      EXPECT_EQ(root->child(i)->checkState(0), i == 1 ? Qt::Unchecked : Qt::Checked);
    }
  }
}

TEST_F(ConfigPagesTest, CpuPageOkWritesWhatTheTestKindUses) {
  struct Case {
    uint32_t kind;
    uint32_t level;
    std::vector<int32_t> cores;
  };
  for (const Case& c :
       {Case{cpu_test::kTdp, 70, {1, 1, 1, 1}}, Case{cpu_test::kCorePowerLevel, 80, {0, 1, 1, 1}},
        Case{cpu_test::kCoreAvx, 70, {0, 1, 1, 1}}, Case{cpu_test::kPmax, 70, {1, 1, 1, 1}},
        Case{cpu_test::kPmaxApp, 70, {1, 1, 1, 1}}}) {
    SCOPED_TRACE(c.kind);
    // Reset for each case, because the previous case's OK wrote into config_.
    config_.initPackages({kCores, kCores});
    config_.packages[0].corePowerLevel = 70;
    // Starting with the package cleared shows that the tree is disabled until the box is clicked.
    config_.packages[0].cpuSelected = 0;
    auto sheet = OpenCpuSheet(static_cast<int>(c.kind));
    auto* page = PageAt<CPpgCPUConfig>(*sheet, 0);
    EXPECT_FALSE(page->Tree()->isEnabled());
    page->SelectBox()->click();
    if (page->Tree()->topLevelItemCount() > 0) {
      // Unchecks core 0 only where a tree exists; the kinds without one keep {1, 1, 1, 1}.
      CheckBoxTree::SetChecked(page->Tree()->topLevelItem(0)->child(0), false);
    }
    // Entry 2 is " 80 %", so only kCorePowerLevel writes 80; the other kinds keep the 70 set
    // above.
    if (page->PowerLevelList()->isEnabled()) page->PowerLevelList()->setCurrentIndex(2);
    Press(*sheet, QDialogButtonBox::Ok);
    EXPECT_EQ(sheet->result(), QDialog::Accepted);
    EXPECT_EQ(config_.packages[0].cpuSelected, 1);
    EXPECT_EQ(config_.packages[0].corePowerLevel, c.level);
    EXPECT_EQ(CoreFlags(config_.packages[0], false), c.cores);
    // The CPU sheet never touches the memory flags.
    EXPECT_EQ(CoreFlags(config_.packages[0], true), (std::vector<int32_t>{1, 1, 1, 1}));
  }
}

TEST_F(ConfigPagesTest, ClearedPackageDisablesTreeAndListButKeepsCoreChoices) {
  config_.packages[0].cores[2].cpuSelected = 0;
  auto sheet = OpenCpuSheet(cpu_test::kCorePowerLevel);
  auto* page = PageAt<CPpgCPUConfig>(*sheet, 0);
  page->SelectBox()->click();
  EXPECT_FALSE(page->Tree()->isEnabled());
  EXPECT_FALSE(page->PowerLevelList()->isEnabled());
  Press(*sheet, QDialogButtonBox::Ok);
  EXPECT_EQ(config_.packages[0].cpuSelected, 0);
  // Clearing the package keeps the core choices: core 2 stays 0.
  EXPECT_EQ(CoreFlags(config_.packages[0], false), (std::vector<int32_t>{1, 1, 0, 1}));
}

TEST_F(ConfigPagesTest, RootChecksAllCoresAndShowsPartlyChecked) {
  auto sheet = OpenCpuSheet(cpu_test::kCoreAvx);
  QTreeWidgetItem* root = PageAt<CPpgCPUConfig>(*sheet, 0)->Tree()->topLevelItem(0);
  EXPECT_EQ(root->checkState(0), Qt::Checked);
  // Setting the root sets every child; checking a single child afterwards makes the root partial.
  CheckBoxTree::SetChecked(root, false);
  for (int i = 0; i < root->childCount(); ++i)
    EXPECT_FALSE(CheckBoxTree::IsChecked(root->child(i)));
  CheckBoxTree::SetChecked(root->child(3), true);
  EXPECT_EQ(root->checkState(0), Qt::PartiallyChecked);
  CheckBoxTree::SetChecked(root, true);
  for (int i = 0; i < root->childCount(); ++i) EXPECT_TRUE(CheckBoxTree::IsChecked(root->child(i)));
  Press(*sheet, QDialogButtonBox::Ok);
  EXPECT_EQ(CoreFlags(config_.packages[0], false), (std::vector<int32_t>{1, 1, 1, 1}));
}

TEST_F(ConfigPagesTest, TreeRowsAreTwoPixelsTallerThanTheStyleMakesThem) {
  CheckBoxTree plain;
  QTreeWidgetItem* item = plain.AddItem(QStringLiteral(" Core 0"), nullptr, true);
  plain.show();
  // Row height that a plain CheckBoxTree gets from the style; the page's tree must be exactly 2
  // pixels taller.
  const int defaultHeight = plain.visualItemRect(item).height();
  auto sheet = OpenCpuSheet(cpu_test::kCoreAvx);
  CheckBoxTree* tree = PageAt<CPpgCPUConfig>(*sheet, 0)->Tree();
  EXPECT_EQ(tree->visualItemRect(tree->topLevelItem(0)).height(), defaultHeight + 2);
}

TEST_F(ConfigPagesTest, PowerLevelOutsideTheListSelectsHundredPercent) {
  for (const bool memory : {false, true}) {
    SCOPED_TRACE(memory);
    // 55 is not among 100, 90, ..., 50, so the list falls back to "100 %" and OK writes 100.
    config_.packages[0].corePowerLevel = 55;
    config_.packages[0].memPowerLevel = 55;
    std::unique_ptr<PropertySheet> sheet;
    PackageConfigPage* page = nullptr;
    if (memory) {
      sheet = OpenMemSheet();
      // Making the tab current opens the page, and only opened pages write on OK.
      sheet->Tabs()->setCurrentIndex(1);
      page = PageAt<CPpgMEMConfig>(*sheet, 1);
    } else {
      sheet = OpenCpuSheet(cpu_test::kCorePowerLevel);
      page = PageAt<CPpgCPUConfig>(*sheet, 0);
    }
    EXPECT_EQ(page->PowerLevelList()->currentText(), "100 %");
    Press(*sheet, QDialogButtonBox::Ok);
    EXPECT_EQ(memory ? config_.packages[0].memPowerLevel : config_.packages[0].corePowerLevel,
              100u);
  }
}

TEST_F(ConfigPagesTest, PowerLevelEntriesMapToLevels) {
  auto sheet = OpenCpuSheet(cpu_test::kCorePowerLevel);
  auto* page = PageAt<CPpgCPUConfig>(*sheet, 0);
  // Entry i stands for 100 - 10*i percent.
  const uint32_t levels[] = {100, 90, 80, 70, 60, 50};
  for (int entry = 0; entry < 6; ++entry) {
    page->PowerLevelList()->setCurrentIndex(entry);
    // OnOK writes without closing the sheet, so one sheet serves all six entries.
    page->OnOK();
    EXPECT_EQ(config_.packages[0].corePowerLevel, levels[entry]);
  }
}

TEST_F(ConfigPagesTest, MemoryPageAlwaysHasCoresAndPowerLevel) {
  // The package starts deselected: the tree and list are disabled but still filled and set.
  config_.packages[1].memSelected = 0;
  config_.packages[1].memPowerLevel = 60;
  config_.packages[1].cores[0].memSelected = 0;
  auto sheet = OpenMemSheet();
  sheet->Tabs()->setCurrentIndex(2);
  auto* page = PageAt<CPpgMEMConfig>(*sheet, 2);
  EXPECT_EQ(page->SelectBox()->text(), "Select this MEM to run stress test");
  EXPECT_FALSE(page->Tree()->isEnabled());
  EXPECT_FALSE(page->PowerLevelList()->isEnabled());
  EXPECT_EQ(page->PowerLevelList()->currentText(), " 60 %");
  EXPECT_EQ(page->Tree()->topLevelItem(0)->childCount(), static_cast<int>(kCores));
  page->SelectBox()->click();
  EXPECT_TRUE(page->Tree()->isEnabled());
  EXPECT_TRUE(page->PowerLevelList()->isEnabled());
  // Entry 5 is " 50 %", which gives 50.
  page->PowerLevelList()->setCurrentIndex(5);
  CheckBoxTree::SetChecked(page->Tree()->topLevelItem(0)->child(3), false);
  Press(*sheet, QDialogButtonBox::Ok);
  EXPECT_EQ(config_.packages[1].memSelected, 1);
  EXPECT_EQ(config_.packages[1].memPowerLevel, 50u);
  // Core 0 was cleared beforehand and core 3 is cleared here, which gives {0, 1, 1, 0}.
  EXPECT_EQ(CoreFlags(config_.packages[1], true), (std::vector<int32_t>{0, 1, 1, 0}));
  EXPECT_EQ(CoreFlags(config_.packages[1], false), (std::vector<int32_t>{1, 1, 1, 1}));
}

TEST_F(ConfigPagesTest, CancelWritesNothing) {
  config_.packages[0].memPowerLevel = 55;
  auto cpu = OpenCpuSheet(cpu_test::kCorePowerLevel);
  // Changes are made on both sheets, including a page that was not current at first, and both
  // sheets are then cancelled.
  PageAt<CPpgCPUConfig>(*cpu, 0)->SelectBox()->click();
  cpu->Tabs()->setCurrentIndex(1);
  PageAt<CPpgCPUConfig>(*cpu, 1)->PowerLevelList()->setCurrentIndex(3);
  Press(*cpu, QDialogButtonBox::Cancel);
  auto mem = OpenMemSheet();
  PageAt<CPpgMEMOptions>(*mem, 0)->ExtendedTest()->click();
  mem->Tabs()->setCurrentIndex(1);
  PageAt<CPpgMEMConfig>(*mem, 1)->SelectBox()->click();
  Press(*mem, QDialogButtonBox::Cancel);

  // Built the same way as config_, to give the values that cancelling must leave in place.
  TestConfiguration fresh;
  fresh.initPackages({kCores, kCores});
  fresh.packages[0].memPowerLevel = 55;
  EXPECT_EQ(config_.memExtendedTest, fresh.memExtendedTest);
  for (size_t p = 0; p < 2; ++p) {
    EXPECT_EQ(config_.packages[p].cpuSelected, 1);
    EXPECT_EQ(config_.packages[p].memSelected, 1);
    EXPECT_EQ(config_.packages[p].corePowerLevel, fresh.packages[p].corePowerLevel);
    EXPECT_EQ(config_.packages[p].memPowerLevel, fresh.packages[p].memPowerLevel);
  }
}

TEST_F(ConfigPagesTest, OnlyOpenedPagesWriteOnOk) {
  config_.packages[0].memPowerLevel = 55;
  config_.packages[1].memPowerLevel = 55;
  auto sheet = OpenMemSheet();
  // Only package 1's page is opened; package 0's tab is never shown.
  sheet->Tabs()->setCurrentIndex(2);
  PageAt<CPpgMEMConfig>(*sheet, 2)->SelectBox()->click();
  Press(*sheet, QDialogButtonBox::Ok);
  EXPECT_FALSE(PageAt<CPpgMEMConfig>(*sheet, 1)->Opened());
  EXPECT_EQ(config_.packages[0].memPowerLevel, 55u);
  EXPECT_EQ(config_.packages[0].memSelected, 1);
  // The opened page turns the unlisted 55 into 100, and clicking its box clears the package;
  // package 0 keeps 55 and stays selected.
  EXPECT_EQ(config_.packages[1].memPowerLevel, 100u);
  EXPECT_EQ(config_.packages[1].memSelected, 0);
}

// The memory options page.

class MemOptionsTest : public ConfigPagesTest {
 protected:
  CPpgMEMOptions* Open() {
    sheet_ = OpenMemSheet();
    return PageAt<CPpgMEMOptions>(*sheet_, 0);
  }
  // A refused page keeps the sheet visible, which StillOpen reports.
  void Ok() { Press(*sheet_, QDialogButtonBox::Ok); }
  bool StillOpen() const { return sheet_->isVisible(); }

  std::unique_ptr<CEditMEMConfigPS> sheet_;
};

TEST_F(MemOptionsTest, ListsHoldTheirEntriesAndOpenOnTheStoredValues) {
  CPpgMEMOptions* page = Open();
  EXPECT_EQ(Entries(*page->ReadWriteList()),
            (std::vector<QString>{"10/90", "20/80", "30/70", "40/60", "50/50", "60/40", "70/30",
                                  "80/20", "90/10"}));
  EXPECT_EQ(Entries(*page->DataPatternList()),
            (std::vector<QString>{"All Zeros", "All Ones", "Random"}));
  EXPECT_EQ(Entries(*page->BlockSizeList()),
            (std::vector<QString>{"16 MB", "32 MB", "64 MB", "128 MB", "256 MB", "512 MB", "1 GB",
                                  "User Specified"}));
  // The lists open on the values a fresh TestConfiguration holds.
  EXPECT_EQ(page->ReadWriteList()->currentText(), "20/80");
  EXPECT_EQ(page->DataPatternList()->currentText(), "Random");
  EXPECT_EQ(page->BlockSizeList()->currentText(), "64 MB");
  EXPECT_TRUE(page->BasicTest()->isChecked());
  EXPECT_FALSE(page->BandwidthDisplay()->isChecked());
  EXPECT_FALSE(page->BandwidthInterval()->isEnabled());
  EXPECT_FALSE(page->UserBlockSize()->isEnabled());
  EXPECT_EQ(page->BandwidthInterval()->text(), "5");
  EXPECT_EQ(page->UserBlockSize()->text(), "100");
}

TEST_F(MemOptionsTest, UserSpecifiedBlockSizeStoresTheUserSize) {
  CPpgMEMOptions* page = Open();
  // Index 7 is "User Specified", the entry that enables the size field.
  page->BlockSizeList()->setCurrentIndex(7);
  EXPECT_TRUE(page->UserBlockSize()->isEnabled());
  page->UserBlockSize()->setText(QStringLiteral("300"));
  Ok();
  EXPECT_EQ(config_.memBlockSizeMB, 300);
  EXPECT_EQ(config_.memUserBlockSizeMB, 300);
}

TEST_F(MemOptionsTest, StoredUserBlockSizeOpensOnUserSpecified) {
  // 300 MB is not one of the fixed sizes, so the list opens on "User Specified".
  config_.memBlockSizeMB = 300;
  config_.memUserBlockSizeMB = 300;
  CPpgMEMOptions* page = Open();
  EXPECT_EQ(page->BlockSizeList()->currentText(), "User Specified");
  EXPECT_TRUE(page->UserBlockSize()->isEnabled());
  // Index 6 is "1 GB", stored as 1024 MB.
  page->BlockSizeList()->setCurrentIndex(6);
  EXPECT_FALSE(page->UserBlockSize()->isEnabled());
  Ok();
  EXPECT_EQ(config_.memBlockSizeMB, 1024);
}

TEST_F(MemOptionsTest, ReadShareOutsideTheListOpensOnTenNinety) {
  // 10 is the first entry; 15 is not listed and falls back to that first entry. In both cases OK
  // writes 10/90 and a stride of 64.
  for (const int32_t read : {10, 15}) {
    SCOPED_TRACE(read);
    config_.memReadPercent = read;
    config_.memWritePercent = 100 - read;
    config_.memStride = 128;
    CPpgMEMOptions* page = Open();
    EXPECT_EQ(page->ReadWriteList()->currentText(), "10/90");
    Ok();
    EXPECT_EQ(config_.memReadPercent, 10);
    EXPECT_EQ(config_.memWritePercent, 90);
    EXPECT_EQ(config_.memStride, 64);
  }
}

TEST_F(MemOptionsTest, ExtendedTestDisablesButStillStores) {
  CPpgMEMOptions* page = Open();
  // Index 6 is "70/30", block index 3 is "128 MB", and pattern index 1 is "All Ones", which
  // matches the values checked after OK.
  page->ReadWriteList()->setCurrentIndex(6);
  page->BlockSizeList()->setCurrentIndex(3);
  page->DataPatternList()->setCurrentIndex(1);
  page->BandwidthDisplay()->click();
  EXPECT_TRUE(page->BandwidthInterval()->isEnabled());
  page->BandwidthInterval()->setText(QStringLiteral("7"));
  // The extended test disables most fields, but their values are still written on OK.
  page->ExtendedTest()->click();
  for (QWidget* control : std::initializer_list<QWidget*>{
           page->ReadWriteList(), page->BlockSizeList(), page->BandwidthDisplay(),
           page->BandwidthInterval(), page->UserBlockSize()}) {
    EXPECT_FALSE(control->isEnabled());
  }
  EXPECT_TRUE(page->DataPatternList()->isEnabled());
  EXPECT_TRUE(page->BasicTest()->isEnabled());
  Ok();
  EXPECT_EQ(config_.memExtendedTest, 1);
  EXPECT_EQ(config_.memReadPercent, 70);
  EXPECT_EQ(config_.memWritePercent, 30);
  EXPECT_EQ(config_.memBlockSizeMB, 128);
  EXPECT_EQ(config_.memDataPattern, 1);
  EXPECT_EQ(config_.memBandwidthDisplay, 1);
  EXPECT_EQ(config_.memBandwidthInterval, 7);

  page = Open();
  EXPECT_TRUE(page->ExtendedTest()->isChecked());
  page->BasicTest()->click();
  EXPECT_TRUE(page->ReadWriteList()->isEnabled());
  EXPECT_TRUE(page->BandwidthInterval()->isEnabled());
  // The size field stays disabled because "User Specified" is not the block size chosen.
  EXPECT_FALSE(page->UserBlockSize()->isEnabled());
}

TEST_F(MemOptionsTest, OutOfRangeFieldsAreRefusedAndNothingIsWritten) {
  struct Case {
    bool interval;
    QString text;
    std::string message;
  };
  // The interval accepts 0 to 99999 and the user size 1 to 130000; empty or non-numeric text is
  // refused too.
  for (const Case& c : {Case{true, "-1", "error: Enter an integer between 0 and 99999."},
                        Case{true, "x", "error: Enter an integer between 0 and 99999."},
                        Case{false, "130001", "error: Enter an integer between 1 and 130000."},
                        Case{false, "0", "error: Enter an integer between 1 and 130000."},
                        Case{false, "", "error: Enter an integer between 1 and 130000."}}) {
    SCOPED_TRACE(c.text.toStdString());
    prompt_.shown.clear();
    CPpgMEMOptions* page = Open();
    // The field is edited while extended is set; switching back to basic checks it, refuses, keeps
    // extended checked and selects the bad text.
    page->ExtendedTest()->click();
    IntegerEdit* edit = c.interval ? page->BandwidthInterval() : page->UserBlockSize();
    edit->setText(c.text);
    page->BasicTest()->click();
    EXPECT_EQ(prompt_.shown, std::vector<std::string>{c.message});
    EXPECT_TRUE(page->ExtendedTest()->isChecked());
    EXPECT_EQ(edit->selectedText(), c.text);
    // OK checks again and shows the same message a second time; the sheet stays open and config_
    // keeps its defaults of 5 and 100.
    Ok();
    EXPECT_EQ(prompt_.shown, (std::vector<std::string>{c.message, c.message}));
    EXPECT_TRUE(StillOpen());
    EXPECT_EQ(config_.memExtendedTest, 0);
    EXPECT_EQ(config_.memBandwidthInterval, 5);
    EXPECT_EQ(config_.memUserBlockSizeMB, 100);
  }
}

TEST_F(MemOptionsTest, FieldsTakeNoMoreCharactersThanAllowed) {
  // Six characters: opening shows the text as stored, but OK refuses it for its length.
  config_.memBandwidthInterval = 100000;
  CPpgMEMOptions* page = Open();
  EXPECT_EQ(page->BandwidthInterval()->text(), "100000");
  Ok();
  EXPECT_EQ(prompt_.shown, std::vector<std::string>{"error: Enter no more than 5 characters."});
  EXPECT_TRUE(StillOpen());
  // Turning on the bandwidth display enables the interval field so keys can reach it; typing stops
  // at 5 characters, leaving "10000".
  page->BandwidthDisplay()->click();
  page->BandwidthInterval()->clear();
  QTest::keyClicks(page->BandwidthInterval(), QStringLiteral("100000"));
  EXPECT_EQ(page->BandwidthInterval()->text(), "10000");
  Ok();
  EXPECT_FALSE(StillOpen());
  EXPECT_EQ(config_.memBandwidthInterval, 10000);
}

TEST_F(MemOptionsTest, AcceptedLimits) {
  CPpgMEMOptions* page = Open();
  // The top of each range is accepted without a message.
  page->BandwidthInterval()->setText(QStringLiteral("99999"));
  page->UserBlockSize()->setText(QStringLiteral("130000"));
  Ok();
  EXPECT_FALSE(StillOpen());
  EXPECT_TRUE(prompt_.shown.empty());
  EXPECT_EQ(config_.memBandwidthInterval, 99999);
  EXPECT_EQ(config_.memUserBlockSizeMB, 130000);
}

TEST_F(MemOptionsTest, InvalidGeneralPageCannotBeLeft) {
  CPpgMEMOptions* page = Open();
  page->UserBlockSize()->setText(QStringLiteral("0"));
  // Leaving an invalid General page is refused: the current index stays 0 and package 0's page is
  // not opened.
  sheet_->Tabs()->setCurrentIndex(1);
  EXPECT_EQ(sheet_->Tabs()->currentIndex(), 0);
  EXPECT_EQ(prompt_.shown,
            std::vector<std::string>{"error: Enter an integer between 1 and 130000."});
  EXPECT_FALSE(PageAt<CPpgMEMConfig>(*sheet_, 1)->Opened());
  page->UserBlockSize()->setText(QStringLiteral("1"));
  sheet_->Tabs()->setCurrentIndex(1);
  EXPECT_EQ(sheet_->Tabs()->currentIndex(), 1);
  EXPECT_TRUE(PageAt<CPpgMEMConfig>(*sheet_, 1)->Opened());
}

}  // namespace
}  // namespace calyra
