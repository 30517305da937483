// One package's configuration page and the fields it edits.
#pragma once

#include <cstdint>
#include <vector>

#include "gui/PropertySheet.h"
#include "orchestration/TestConfiguration.h"

class QCheckBox;
class QComboBox;
class QTreeWidgetItem;

namespace calyra {

class CheckBoxTree;

// What a package page edits: the package's flag and power level, and each core's flag.
struct PackageFields {
  int32_t PackageTestSelection::*packageSelected;
  uint32_t PackageTestSelection::*powerLevel;
  int32_t CoreTestSelection::*coreSelected;
};

// One package's page: whether the package takes part, at which power level, on which cores.
class PackageConfigPage : public ConfigPage {
  Q_OBJECT

 public:
  QCheckBox* SelectBox() const { return select_; }
  QComboBox* PowerLevelList() const { return powerLevelList_; }
  CheckBoxTree* Tree() const { return tree_; }

  void OnOK() override;

 protected:
  // unit names what the page selects ("CPU" or "MEM"). Without cores the tree stays empty; without
  // a power level the list stays empty and disabled.
  PackageConfigPage(TestConfiguration& config, int package, int coreCount, const QString& unit,
                    PackageFields fields, bool hasCores, bool hasPowerLevel, QWidget* parent);
  void OnInitDialog() override;

 private:
  void ApplyEnabling();

  TestConfiguration& config_;
  int package_;
  PackageFields fields_;
  bool hasCores_;
  bool hasPowerLevel_;
  std::vector<int32_t> coreFlags_;
  uint32_t powerLevel_;
  QCheckBox* select_;
  QComboBox* powerLevelList_;
  CheckBoxTree* tree_;
  std::vector<QTreeWidgetItem*> coreItems_;
};

}  // namespace calyra
