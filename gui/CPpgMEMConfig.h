// One package's page of the memory test configuration sheet.
#pragma once

#include "gui/PackageConfigPage.h"

namespace calyra {

// One package's page of the memory sheet: always with cores and a power level.
class CPpgMEMConfig final : public PackageConfigPage {
  Q_OBJECT

 public:
  CPpgMEMConfig(TestConfiguration& config, int package, int coreCount, QWidget* parent = nullptr);
};

}  // namespace calyra
