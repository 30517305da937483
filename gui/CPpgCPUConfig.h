// One package's page of the CPU test configuration sheet.
#pragma once

#include "gui/PackageConfigPage.h"

namespace calyra {

// One package's page of the CPU sheet. Only the core power-level test has a power level; it and
// the core AVX test choose cores, the other tests run on every core.
class CPpgCPUConfig final : public PackageConfigPage {
  Q_OBJECT

 public:
  CPpgCPUConfig(TestConfiguration& config, int package, int cpuTestKind, int coreCount,
                QWidget* parent = nullptr);
};

}  // namespace calyra
