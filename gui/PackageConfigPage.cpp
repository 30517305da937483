// One package's configuration page: take-part switch, power level and core tree.
#include "gui/PackageConfigPage.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>
#include <algorithm>

#include "gui/CheckBoxTree.h"
#include "gui/GuiText.h"

namespace calyra {

namespace {
// The rows are a little roomier than the style's so the check boxes do not touch.
constexpr int kExtraItemHeight = 2;
}  // namespace

// The child widgets are created without parents. The layouts below make them children of the page.
PackageConfigPage::PackageConfigPage(TestConfiguration& config, int package, int coreCount,
                                     const QString& unit, PackageFields fields, bool hasCores,
                                     bool hasPowerLevel, QWidget* parent)
    : ConfigPage(parent),
      config_(config),
      package_(package),
      fields_(fields),
      hasCores_(hasCores),
      hasPowerLevel_(hasPowerLevel),
      select_(new QCheckBox(QStringLiteral("Select this %1 to run stress test").arg(unit))),
      powerLevelList_(new QComboBox),
      tree_(new CheckBoxTree) {
  // at() throws when package is outside config_.packages.
  const PackageTestSelection& selection = config_.packages.at(static_cast<size_t>(package_));
  // coreCount is clamped to the range 0 to selection.cores.size(). For example, a coreCount of -1
  // gives no cores, and 64 with 32 stored entries gives 32.
  const size_t cores =
      std::min(static_cast<size_t>(std::max(coreCount, 0)), selection.cores.size());
  // The member pointers in fields_ choose which flag and power level this page edits. The values
  // are copied here, so OnInitDialog builds the tree from these copies rather than from the
  // configuration.
  for (size_t i = 0; i < cores; ++i) coreFlags_.push_back(selection.cores[i].*fields_.coreSelected);
  powerLevel_ = selection.*fields_.powerLevel;

  powerLevelList_->setSizeAdjustPolicy(QComboBox::AdjustToContents);
  auto* levelRow = new QHBoxLayout;
  levelRow->addWidget(new QLabel(QStringLiteral("Power Level:")));
  levelRow->addWidget(powerLevelList_);
  levelRow->addStretch();
  auto* hint = new QLabel(QStringLiteral("Select the power level for this %1 and the core(s) on "
                                         "which to run the %1 power test.")
                              .arg(unit));
  hint->setWordWrap(true);
  auto* group = new QGroupBox(QStringLiteral("Power level and cores settings"));
  auto* groupLayout = new QVBoxLayout(group);
  groupLayout->addWidget(hint);
  groupLayout->addLayout(levelRow);
  groupLayout->addWidget(tree_, 1);
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(select_);
  layout->addWidget(group, 1);

  // clicked fires only on a user's click, not on setChecked. OnInitDialog therefore calls
  // ApplyEnabling itself after setting the box.
  connect(select_, &QCheckBox::clicked, this, &PackageConfigPage::ApplyEnabling);
}

void PackageConfigPage::OnInitDialog() {
  tree_->clear();
  if (hasCores_) {
    QTreeWidgetItem* root =
        tree_->AddItem(QStringLiteral("Check this to select all cores"), nullptr, false);
    for (size_t i = 0; i < coreFlags_.size(); ++i) {
      coreItems_.push_back(
          tree_->AddItem(QStringLiteral(" Core %1").arg(i), root, coreFlags_[i] != 0));
    }
    root->setExpanded(true);
  }
  tree_->scrollToTop();
  // Any nonzero stored flag shows as checked.
  select_->setChecked(config_.packages.at(static_cast<size_t>(package_)).*fields_.packageSelected !=
                      0);
  // The extra height is added to whatever ItemHeight reports at this moment.
  tree_->SetItemHeight(tree_->ItemHeight() + kExtraItemHeight);
  if (hasPowerLevel_) {
    for (const char* name : kPowerLevelNames) powerLevelList_->addItem(ToQString(name));
    // PowerLevelEntry maps the stored level to its entry in kPowerLevelNames order. OnOK maps the
    // entry back with PowerLevelOfEntry.
    powerLevelList_->setCurrentIndex(PowerLevelEntry(powerLevel_));
  }
  ApplyEnabling();
}

void PackageConfigPage::ApplyEnabling() {
  // Both controls follow the take-part box. The power list also needs hasPowerLevel_.
  tree_->setEnabled(select_->isChecked());
  powerLevelList_->setEnabled(select_->isChecked() && hasPowerLevel_);
}

void PackageConfigPage::OnOK() {
  PackageTestSelection& selection = config_.packages.at(static_cast<size_t>(package_));
  // Flags are stored as exactly 1 or 0. The power level and cores below are written even when the
  // package is cleared, so they are kept for a later run.
  selection.*fields_.packageSelected = select_->isChecked() ? 1 : 0;
  if (hasPowerLevel_) {
    selection.*fields_.powerLevel = PowerLevelOfEntry(powerLevelList_->currentIndex());
  }
  if (hasCores_) {
    for (size_t i = 0; i < coreItems_.size(); ++i) {
      // coreItems_ comes from coreFlags_, which the constructor clamped to selection.cores.size().
      selection.cores[i].*fields_.coreSelected = CheckBoxTree::IsChecked(coreItems_[i]) ? 1 : 0;
    }
  }
}

}  // namespace calyra
